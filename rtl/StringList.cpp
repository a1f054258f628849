/*
 * Keeps strings in one vector and compares them by the user's collation under the list's case
 * setting. While the list is sorted, Add and IndexOf rely on the binary search in Find, so turning
 * sorting on, changing the case setting or replacing the contents sorts again. Put and Insert
 * refuse a sorted list, since a caller's index could break the order.
 */
#include "rtl/StringList.h"

#include <algorithm>

#include "rtl/Locale.h"
#include "rtl/Streams.h"

namespace {

[[noreturn]] void IndexError(int Index) {
  throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
}

[[noreturn]] void SortedError() { throw Exception("Operation not allowed on sorted list"); }

}  // namespace

int TStringList::Compare(const std::string& A, const std::string& B) const {
  return rtl::CollateCompare(A, B, !caseSensitive_);
}

void TStringList::Sort() {
  // Stable, so strings that compare equal keep their relative order.
  std::stable_sort(
      items_.begin(), items_.end(),
      [this](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
}

const std::string& TStringList::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return items_[size_t(Index)];
}

void TStringList::Put(int Index, const std::string& S) {
  if (sorted_) SortedError();
  if (Index < 0 || Index >= Count()) IndexError(Index);
  items_[size_t(Index)] = S;
}

int TStringList::Add(const std::string& S) {
  if (!sorted_) {
    items_.push_back(S);
    return Count() - 1;
  }
  int index;
  if (Find(S, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw Exception("String list does not allow duplicates");
  }
  // An accepted duplicate goes in front of its equals: adding b to a, b, c returns 1.
  items_.insert(items_.begin() + index, S);
  return index;
}

void TStringList::Insert(int Index, const std::string& S) {
  if (sorted_) SortedError();
  // Index == Count() is allowed and appends.
  if (Index < 0 || Index > Count()) IndexError(Index);
  items_.insert(items_.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  items_.erase(items_.begin() + Index);
}

int TStringList::IndexOf(const std::string& S) const {
  if (sorted_) {
    int index;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[size_t(i)], S) == 0) return i;
  return -1;
}

bool TStringList::Find(const std::string& S, int& Index) const {
  if (!sorted_) throw Exception("Find needs a sorted list");
  // The first of equal strings, so that duplicates are found at their start.
  int lo = 0, hi = Count();
  // Strings before lo sort below S, those from hi on do not. Looking for d in a, c, e moves lo to
  // 2, then hi to 2: Index is 2, result false.
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (Compare(items_[size_t(mid)], S) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  Index = lo;
  return lo < Count() && Compare(items_[size_t(lo)], S) == 0;
}

void TStringList::SetSorted(bool V) {
  if (V && !sorted_) Sort();
  sorted_ = V;
}

void TStringList::SetCaseSensitive(bool V) {
  if (V == caseSensitive_) return;
  caseSensitive_ = V;
  if (sorted_) Sort();
}

std::string TStringList::Text() const {
  std::string s;
  for (const auto& item : items_) {
    s += item;
    s += "\r\n";
  }
  return s;
}

void TStringList::SetText(const std::string& S) {
  items_.clear();
  size_t i = 0;
  while (i < S.size()) {
    size_t j = S.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      items_.push_back(S.substr(i));
      break;
    }
    items_.push_back(S.substr(i, j - i));
    // CR LF counts as one break, so "a\r\n\r\nb" gives a, an empty string and b. A final break
    // adds no empty string.
    i = j + ((S[j] == '\r' && j + 1 < S.size() && S[j + 1] == '\n') ? 2 : 1);
  }
  // Equal strings all stay here, whatever Duplicates says.
  if (sorted_) Sort();
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TMemoryStream m;
  m.LoadFromFile(FileName);
  SetText(std::string(m.Bytes().begin(), m.Bytes().end()));
}

void TStringList::SaveToFile(const std::string& FileName) const {
  std::string s = Text();
  TFileStream f(FileName, fmCreate);
  f.WriteBuffer(s.data(), int64_t(s.size()));
}

void TStringList::Assign(const TPersistent* Source) {
  if (auto* list = dynamic_cast<const TStringList*>(Source)) {
    if (list == this) return;
    // Only the strings are copied; this list keeps its own flags, hence the sort.
    items_ = list->items_;
    if (sorted_) Sort();
    return;
  }
  TPersistent::Assign(Source);
}
