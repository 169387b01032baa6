// merdal-check --host on Windows: the modules a TALMOR.DLL's forwards name,
// found as the loader finds the module of a forward, and read with the same
// reader as the TALMOR.DLL itself (never loaded, none of their code run).
// The loader looks in the application's folder first: the folder of the
// module checked is taken for it (a host's TALMOR.DLL lives beside its
// program); then in Windows' system folder, where its known DLLs come from
// whatever the application's folder holds. A module of the name in both is
// one the loader may take from either, so both are read. Natively there is
// no system folder to read: forwards to other modules stay "forwarded".
#pragma once

#ifdef _WIN32
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check/pe_exports.h"

namespace forward_search {

// Modules read in one check, at most: a forward naming one more is taken
// for damaged, for the memory and the files held to stay bounded.
inline constexpr std::size_t kMostModules = 32;

class Search final : public pe::Resolver {
 public:
  // `checked`: the module checked, as Windows gave its name.
  explicit Search(const std::wstring& checked);
  ~Search() override;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  Found find(const std::string& name) override;

 private:
  struct Module;
  // The module in `folder` under the file name `file`, read once.
  const Module& read(const std::wstring& folder, const std::wstring& file);

  std::wstring folder_, system_;  // "" when Windows could not say
  std::string folderText_, systemText_;
  std::vector<std::unique_ptr<Module>> modules_;
};

}  // namespace forward_search
#endif
