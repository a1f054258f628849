// The tiny pictures under tests/app/data (made by make_pictures.py).
#pragma once

#include <string>

#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

inline std::string PicData(const std::string& Name) {
  const std::string d(1, rtl::PathDelim);
  return vortest::SourceDir() + "tests" + d + "app" + d + "data" + d + Name;
}
