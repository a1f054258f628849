// The search, headless: what matches, the result list and its page, the
// save rules around it, deleting a result line, and the remembered text.
#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "tests/app/FakeView.h"

using namespace apptest;

namespace {

const std::string D(1, rtl::PathDelim);
const char kRich[] = "{\\rtf1\\ansi Invoice total\\par}";

class SearchTest : public AppTest {
 protected:
  std::string march = dir / ("Invoices" + D + "march.doc");
  std::string a = dir / "a.txt", b = dir / "b.txt";

  void SetUp() override {
    AppTest::SetUp();
    Store(march, "{\\rtf1\\ansi monthly\\par}", "march.doc", march);
    Store(a, kRich, "a.txt", a);
    Store(b, "plain words", "b.txt", b);
  }
  // Runs one search through the dialog.
  static void Find(TRun& R, const std::string& Text) {
    R->Cerca();
    R.View.FindText = Text;
    R->FindDialog1Find();
  }
};

}  // namespace

TEST_F(SearchTest, WhatMatches) {
  auto run = Open(a);
  struct Case {
    std::string text;
    std::vector<std::string> keys;  // in the list's order
  };
  const Case cases[] = {
      {"invoice", {a, march}},  // the description, then the key alone
      {"INVOICE", {a, march}},  // letters a-z in any case
      {"par", {a, march}},      // the markup of the rich descriptions
      {"Plain W", {b}},         // a plain-text description
      {"", {}},                 // an empty text occurs nowhere
      {"monthly total", {}},    // no item holds both
      {"\xe9", {}},             // nothing outside a-z is folded
  };
  for (const Case& c : cases) {
    run->View.ListClear();
    for (const std::string& k : (*run)->SearchKeys(c.text)) run->View.ListAdd(k);
    EXPECT_EQ(run->View.ListLines, c.keys) << c.text;
  }
}

TEST_F(SearchTest, DialogListAndPage) {
  {
    auto run = Open(b);
    Find(*run, "invoice");
    TFakeView& v = run->View;
    EXPECT_EQ(v.FindShows, 1);
    EXPECT_FALSE(v.FindOpen);
    EXPECT_EQ(v.ListLines, (std::vector<std::string>{a, march}));
    EXPECT_EQ(v.ListScroll, 6 * int(march.size()) + 1);
    EXPECT_EQ((*run)->CurrentPage(), pgSearchResult);
    EXPECT_TRUE(v.PageEnabled[pgSearchResult]);
    EXPECT_TRUE(v.PageDown[pgSearchResult]);
    EXPECT_EQ(v.ListW, (*run)->SplitX);
    EXPECT_EQ(v.ListIndex, 0);
    EXPECT_EQ((*run)->MemoKey, a);
    EXPECT_EQ((*run)->MemoName, "a.txt");
    EXPECT_EQ(v.MemoText(), "Invoice total");

    // The second search replaces the list; a search finding nothing says
    // so and leaves the page.
    Find(*run, "words");
    EXPECT_EQ(v.ListLines, (std::vector<std::string>{b}));
    Find(*run, "nowhere");
    EXPECT_TRUE(v.ListLines.empty());
    ASSERT_EQ(v.Boxes.size(), 1u);
    EXPECT_EQ(v.Boxes[0].Caption, "Vorendo? - Search");
    EXPECT_EQ(v.Boxes[0].Text, "No match found");
    EXPECT_EQ((*run)->CurrentPage(), pgSearchResult);

    // Double click explores the entry's folder.
    Find(*run, "monthly");
    (*run)->lstFilesDblClick(true);
    EXPECT_EQ(v.Explored, (std::vector<std::string>{dir / ("Invoices" + D)}));
    (*run)->FormCloseQuery();
  }
  // The text is offered again after a restart.
  auto again = Open(b);
  (*again)->Cerca();
  EXPECT_EQ(again->View.FindText, "monthly");
  EXPECT_FALSE((*again)->KeepOpen);
}

TEST_F(SearchTest, EmptyDatabaseOpensNoDialog) {
  rtl::RemoveFile(db);
  auto run = Open(a);
  (*run)->Cerca();
  EXPECT_EQ(run->View.FindShows, 0);
  ASSERT_EQ(run->View.Boxes.size(), 1u);
  EXPECT_EQ(run->View.Boxes[0].Caption, "Vorendo? - Search");
  EXPECT_EQ(run->View.Boxes[0].Text, "Empty Database");
}

// Every way of leaving an edited result saves it first, once.
TEST_F(SearchTest, EditsAreSavedBeforeTheShownEntryChanges) {
  struct Case {
    const char* name;
    std::function<void(TRun&)> leave;
  };
  const Case cases[] = {
      {"mouse",
       [](TRun& R) {
         R->lstFilesMouseDown(true);
         R.View.ListIndex = 1;
         R->lstFilesClick(true);
       }},
      {"keyboard",
       [](TRun& R) {
         R.View.ListIndex = 1;
         R->lstFilesClick(true);
       }},
      {"new search", [](TRun& R) { Find(R, "monthly"); }},
      {"description page", [](TRun& R) { R->btnDescriptionClick(); }},
  };
  for (const Case& c : cases) {
    SetUp();
    auto run = Open(b);
    Find(*run, "invoice");
    run->View.Type("edited");
    const int changes = (*run)->ChangeCount;
    c.leave(*run);
    EXPECT_EQ((*run)->ChangeCount, changes + 1) << c.name;
    (*run)->FormCloseQuery();
    EXPECT_NE(Stored(a).find("edited"), std::string::npos) << c.name;
    EXPECT_NE(Stored(march).find("monthly"), std::string::npos) << c.name;
  }
}

// Without an argument the results still show and save their own text.
TEST_F(SearchTest, ResultsWithoutAnArgument) {
  auto run = Open(Start("", false));
  Find(*run, "words");
  EXPECT_EQ(run->View.MemoText(), "plain words");
  run->View.Type("plain words and more");
  (*run)->FormCloseQuery();
  EXPECT_NE(Stored(b).find("and more"), std::string::npos);
}

TEST_F(SearchTest, DeleteWithOkAndCancel) {
  // a.txt's name record points to a moved copy: it must survive.
  const std::string moved = dir / "new" + D + "a.txt";
  Store(moved, "Invoice moved", "a.txt", moved);
  auto run = Open(b);
  TFakeView& v = run->View;
  Find(*run, "invoice");
  ASSERT_EQ(v.ListLines, (std::vector<std::string>{a, march, moved}));

  v.Answers = {TMsgResult::Cancel};
  (*run)->lstFilesKeyDown(vkDelete, 0);
  ASSERT_EQ(v.Dialogs.size(), 1u);
  EXPECT_EQ(v.Dialogs[0].Caption, "Vorendo? - Delete Entry");
  EXPECT_EQ(v.Dialogs[0].Text, "Confirm entry deletion?");
  EXPECT_EQ(v.Dialogs[0].Icon, TMsgIcon::Question);
  EXPECT_EQ(v.Dialogs[0].Buttons, unsigned(mbOK | mbCancel));
  EXPECT_EQ(v.ListLines.size(), 3u);

  v.Answers = {TMsgResult::OK};
  (*run)->lstFilesKeyDown(vkDelete, 0);  // a.txt
  EXPECT_EQ(v.ListLines, (std::vector<std::string>{march, moved}));
  EXPECT_EQ(v.MemoLineCount(), 0);
  EXPECT_FALSE(v.MemoModified());
  v.ListIndex = 0;
  v.Answers = {TMsgResult::OK};
  (*run)->lstFilesKeyDown(vkDelete, 0);  // march.doc
  (*run)->FormCloseQuery();
  EXPECT_TRUE(v.Errors.empty());
  EXPECT_EQ(Stored(a), "<none>");
  EXPECT_EQ(NameRecord("a.txt"), moved);
  EXPECT_EQ(Stored(march), "<none>");
  EXPECT_EQ(NameRecord("march.doc"), "<none>");
}

TEST_F(SearchTest, DeletingTheLastEntryEndsQuietly) {
  rtl::RemoveFile(db);
  Store(a, "only", "a.txt", a);
  auto run = Open(b);
  Find(*run, "only");
  run->View.Answers = {TMsgResult::OK};
  (*run)->lstFilesKeyDown(vkDelete, 0);
  EXPECT_TRUE(run->View.Errors.empty());
  EXPECT_TRUE(run->View.ListLines.empty());
  EXPECT_EQ(run->View.MemoLineCount(), 0);
  EXPECT_EQ((*run)->KVX().Count(), 0);
}
