/*
 * Seeds rand, which ScratchDir uses for folder names, then runs the tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
