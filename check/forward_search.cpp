#include "check/forward_search.h"

#ifdef _WIN32
#include <windows.h>

#include <cstring>

#include "check/host_module.h"
#include "check/input.h"

namespace forward_search {
namespace {

std::string utf8Of(const std::wstring& text) {
  if (text.empty()) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  if (n <= 0) return "?";
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The folder of `path` in full, without its last separator; "" when
// Windows cannot say.
std::wstring folderOf(const std::wstring& path) {
  DWORD room = MAX_PATH;
  for (int tries = 0; tries < 4; ++tries) {
    std::wstring full(room, L'\0');
    wchar_t* last = nullptr;
    const DWORD n = GetFullPathNameW(path.c_str(), room, full.data(), &last);
    if (n == 0) return L"";
    if (n < room) {
      full.resize(n);
      const std::size_t slash = full.find_last_of(L"\\/");
      if (slash == std::wstring::npos) return L"";
      // "C:\": the root keeps its separator.
      return full.substr(0, slash == 2 && full[1] == L':' ? 3 : slash);
    }
    room = n;  // the room it needs, its zero included
  }
  return L"";
}

std::wstring systemFolder() {
  wchar_t folder[MAX_PATH + 1];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH + 1);
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(folder, n);
}

std::wstring joined(const std::wstring& folder, const std::wstring& file) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + file;
  return folder + L"\\" + file;
}

wchar_t lowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool sameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

}  // namespace

struct Search::Module {
  std::wstring folder, file;
  std::string path;    // in UTF-8, for the notes
  bool there = false;  // a file of the name is there
  std::string why;     // there but unusable: why, after its name
  std::FILE* stream = nullptr;
  std::unique_ptr<pe::FileSource> source;
  std::unique_ptr<pe::ExportTable> table;
};

Search::Search(const std::wstring& checked)
    : folder_(folderOf(checked)), system_(systemFolder()), folderText_(utf8Of(folder_)), systemText_(utf8Of(system_)) {}

Search::~Search() {
  for (const auto& m : modules_)
    if (m->stream) std::fclose(m->stream);
}

const Search::Module& Search::read(const std::wstring& folder, const std::wstring& file) {
  for (const auto& m : modules_)
    if (sameName(m->folder, folder) && sameName(m->file, file)) return *m;
  auto m = std::make_unique<Module>();
  m->folder = folder;
  m->file = file;
  const std::wstring path = joined(folder, file);
  m->path = utf8Of(path);
  if (modules_.size() >= kMostModules) {
    m->there = true;
    m->why = "is one module more than merdal-check reads for one check";
    modules_.push_back(std::move(m));
    return *modules_.back();
  }
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    modules_.push_back(std::move(m));
    return *modules_.back();
  }
  m->there = true;
  std::string refusal;
  m->stream = check_input::openRegular(check_input::Arg{m->path, path}, refusal);
  if (!m->stream) {
    m->why = "cannot be read (" + refusal + ")";
  } else if (_fseeki64(m->stream, 0, SEEK_END) != 0 || _ftelli64(m->stream) < 0) {
    m->why = "cannot be read";
  } else {
    m->source = std::make_unique<pe::FileSource>(m->stream, static_cast<std::uint64_t>(_ftelli64(m->stream)));
    // Its name without ".dll": the name its own forwards to itself give.
    std::wstring self = file;
    if (self.size() > 4 && sameName(self.substr(self.size() - 4), L".dll")) self.resize(self.size() - 4);
    m->table = std::make_unique<pe::ExportTable>(*m->source, utf8Of(self));
    if (m->source->failed())
      m->why = "cannot be read";
    else if (m->table->unreadable() != pe::Unreadable::None)
      m->why = "is " + host_check::unreadableText(*m->table, m->source->size());
  }
  modules_.push_back(std::move(m));
  return *modules_.back();
}

pe::Resolver::Found Search::find(const std::string& name) {
  Found f;
  f.damaged = true;
  // The loader takes a name with a folder, a device's name or bytes beyond
  // ASCII in ways this search does not follow: never a guess at "present".
  bool plain = !name.empty() && name.back() != '.' && name.back() != ' ';
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E || std::strchr("\\/:*?\"<>|", c)) plain = false;
  }
  if (!plain) {
    f.where = "merdal-check does not follow a forward to a module named so (a folder, a wildcard, a byte "
              "outside printable ASCII, or a dot or blank at its end)";
    return f;
  }
  // An API set's name (api-..., ext-...) is one Windows maps to a module of
  // its own choosing, not a file of the name: left to whoever reads the list.
  if (name.size() > 4 && (sameName(std::wstring(name.begin(), name.begin() + 4), L"api-") ||
                          sameName(std::wstring(name.begin(), name.begin() + 4), L"ext-"))) {
    f.damaged = false;
    f.unknown = true;
    f.where = "Windows maps " + name + " to a module of its own (an API set), which merdal-check does not follow";
    return f;
  }
  std::wstring file(name.begin(), name.end());
  if (name.find('.') == std::string::npos) file += L".dll";  // as the loader adds it
  if (!check_input::windowsDevice(name).empty() || !check_input::windowsDevice(utf8Of(file)).empty()) {
    f.where = "the module's name is a device's name to Windows";
    return f;
  }
  if (folder_.empty() || system_.empty()) {
    f.where = "Windows did not say where its folders are";
    return f;
  }
  const Module& here = read(folder_, file);
  const Module& system = read(system_, file);
  const std::string fileText = utf8Of(file);
  if (!here.there && !system.there) {
    f.damaged = false;
    f.where = "no " + fileText + " in " + folderText_ + " or in " + systemText_;
    f.caveat = "Windows would look on in its own folder, the current folder and the PATH, which merdal-check "
               "does not";
    return f;
  }
  for (const Module* m : {&here, &system}) {
    if (m->there && !m->why.empty()) {
      f.where = m->path + " " + m->why;
      return f;
    }
  }
  f.damaged = false;
  const Module& first = here.there ? here : system;
  f.module = first.table.get();
  f.where = first.path;
  if (here.there && system.there && &here != &system) {
    // One of Windows' known DLLs comes from the system folder whatever the
    // application's folder holds; Wine takes its own modules likewise.
    f.other = system.table.get();
    f.otherWhere = system.path;
  }
  f.caveat = "a manifest of the host's may send Windows to another copy (side by side), which merdal-check does "
             "not read";
  return f;
}

}  // namespace forward_search
#endif
