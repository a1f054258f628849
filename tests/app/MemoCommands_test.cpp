// The memo's commands, the About page, help and the home page, headless.
#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "tests/app/FakeView.h"

using namespace apptest;

TEST_F(AppTest, AboutLines) {
  const std::string file = dir / "a.txt";
  Store(file, "one");
  Store(dir / "b.txt", "two");
  struct Case {
    std::string homePage;  // the setting ("" none)
    std::string lastLine;
  };
  const Case cases[] = {
      {"", "2 descriptions"},
      {"https://example.org/vorendo", "Home page: https://example.org/vorendo"},
      {"http://example.org/", "2 descriptions"},  // only https: is offered
      {"calc.exe", "2 descriptions"},
  };
  for (const Case& c : cases) {
    Settings()->WriteString("Options", "HomePage", c.homePage);
    auto run = Open(file);
    (*run)->btnAboutClick();
    TFakeView& v = run->View;
    EXPECT_EQ((*run)->CurrentPage(), pgAbout);
    EXPECT_EQ(v.Alignment, TMemoAlignment::Center);
    EXPECT_TRUE(v.MemoIsReadOnly);
    const std::string text = v.MemoText();
    EXPECT_EQ(text.rfind("Vorendo? ", 0), 0u) << text;
    EXPECT_NE(text.find("Database: " + db), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.lastLine);
    // A second click builds nothing.
    const int homes = v.CaretHomes;
    (*run)->btnAboutClick();
    EXPECT_EQ(v.CaretHomes, homes);
    (*run)->FormCloseQuery();
  }
}

TEST_F(AppTest, HelpAndHomePage) {
  const std::string help = dir.path() + "Vor.html";
  struct Case {
    std::string homePage;
    std::string opened;  // what a click on the logo opens
  };
  const Case cases[] = {
      {"", help},
      {"https://example.org/", "https://example.org/"},
      {"HTTPS://example.org/x", "HTTPS://example.org/x"},
      {"file:///bin/sh", help},
      {"https://a b", help},  // a blank would split the address
  };
  for (const Case& c : cases) {
    Settings()->WriteString("Options", "HomePage", c.homePage);
    auto run = Open(dir / "x.txt");
    (*run)->Image1DblClick();
    (*run)->CallHelp();
    (*run)->FormKeyUp(vkF1, 0);
    (*run)->FormKeyUp('H', ssAlt);
    EXPECT_EQ(run->View.Opened, (std::vector<std::string>{c.opened, help, help, help}))
        << c.homePage;
    (*run)->FormCloseQuery();
  }
}

TEST_F(AppTest, FontsColourAndPrint) {
  const std::string file = dir / "a.txt";
  Store(file, "text");
  {
    auto run = Open(file);
    TFakeView& v = run->View;
    // The selection's font: preset from the selection, an edit on OK only.
    v.SelFont = {"Arial", 10, 0};
    (*run)->btnFontClick();
    EXPECT_EQ(v.FontAsked.Name, "Arial");
    EXPECT_FALSE(v.MemoModified());
    v.FontAnswer = std::make_pair(TFontSpec{"Arial", 10, 0x0000FF}, unsigned(fsBold));
    (*run)->btnFontClick();
    EXPECT_EQ(v.SelStyle, unsigned(fsBold));
    EXPECT_EQ(v.SelFont.Color, 0x0000FF);
    EXPECT_TRUE(v.MemoModified());
    v.SetMemoModified(false);

    // The default font and the background colour, kept at closing.
    v.FontAnswer = std::make_pair(TFontSpec{"Courier New", 12, 0}, 0u);
    (*run)->mnuFontClick();
    EXPECT_EQ(v.FontAsked.Name, "MS Sans Serif");
    EXPECT_EQ(v.DefaultFont.Size, 12);
    v.ColorAnswer = 0x00C0C0C0;
    (*run)->mnuColorMemoClick();
    EXPECT_EQ(v.ColorAsked, TfrmVor::kDefaultMemoColor);
    EXPECT_EQ(v.Color, 0x00C0C0C0);

    // Print: the dialog's answer decides; the job is named after the target.
    (*run)->btnPrintClick();
    EXPECT_TRUE(v.Prints.empty());
    v.PrintAnswer = true;
    (*run)->mnuPrintClick();
    EXPECT_EQ(v.Prints, (std::vector<std::string>{"Vorendo? - " + file}));
    EXPECT_FALSE((*run)->KeepOpen);

    // Copy and paste go through the memo.
    (*run)->btnCopyClick();
    EXPECT_EQ(v.Clipboard, "text");
    (*run)->FormCloseQuery();
  }
  auto again = Open(file);
  EXPECT_EQ(again->View.DefaultFont.Name, "Courier New");
  EXPECT_EQ(again->View.DefaultFont.Size, 12);
  EXPECT_EQ(again->View.Color, 0x00C0C0C0);
}
