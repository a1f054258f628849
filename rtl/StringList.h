// TStringList: the subset of the class library's string list the system
// uses. A sorted list keeps its strings in the user's collation (case-blind
// unless CaseSensitive), and Find is a binary search over it.
#pragma once

#include <string>
#include <vector>

#include "rtl/Classes.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TPersistent {
 public:
  const char* ClassName() const override { return "TStringList"; }

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int Index) const;
  const std::string& operator[](int Index) const { return Strings(Index); }
  void Put(int Index, const std::string& S);  // unsorted lists only

  // Returns the index the string got (sorted lists: its sorted place; with
  // dupIgnore an existing equal string's index).
  int Add(const std::string& S);
  void Insert(int Index, const std::string& S);  // unsorted lists only
  void Delete(int Index);
  void Clear() { items_.clear(); }
  int IndexOf(const std::string& S) const;
  // Sorted lists: binary search; Index receives the match or the insertion
  // point. Throws on an unsorted list.
  bool Find(const std::string& S, int& Index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool V);
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool V);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates V) { duplicates_ = V; }

  // Lines separated by CR LF ("Text" joins with CR LF; SetText splits on
  // CR LF, LF or CR).
  std::string Text() const;
  void SetText(const std::string& S);
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  void Assign(const TPersistent* Source) override;
  const std::vector<std::string>& Items() const { return items_; }

 private:
  int Compare(const std::string& A, const std::string& B) const;
  void Sort();

  std::vector<std::string> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
