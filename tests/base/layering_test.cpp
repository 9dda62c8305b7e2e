// The product's folders and the folders each may include from. Every
// `#include "..."` of the product code is read and checked against the table
// below, so a header reached across layers, or from a library the folder's
// target does not link, fails here rather than in review.
//
// A folder is the nearest directory at or above a file that holds a
// CMakeLists.txt (one library each); a header-only target inside a folder
// (a file named in the table) is a folder of its own. A folder may include
// from itself, from the folders the table lists for it and, through them,
// from whatever those may include, as the targets' links carry their
// dependencies along. Includes resolve as the build resolves them: from the
// repository root, from platform/, or beside the including file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct folder_edges {
  const char* folder;
  std::vector<const char*> includes_from;
};

// From the bottom: the platform stand-ins and the LAPACK ABI, the vision
// library, the effect framework and analysis client, the tracker on top.
const std::vector<folder_edges> kLayers = {
    {"platform/lapack", {}},
    {"platform/teskcore", {}},
    {"platform/teskmediatypes", {}},
    {"platform/chai", {}},
    {"platform/lumora", {}},
    {"platform/kibo", {"platform/lapack", "platform/teskcore"}},
    {"platform/lumora/footage", {}},
    {"platform/lumora/host", {"platform/lumora", "platform/lumora/footage", "platform/teskcore"}},
    {"platform/pennix", {"platform/teskcore"}},
    {"platform/teskui", {"platform/pennix", "platform/teskcore"}},
    {"platform/fenn", {"platform/chai", "platform/kibo"}},
    {"platform/rask", {"platform/fenn", "platform/lumora", "platform/teskcore"}},
    {"platform/tesktransport", {"platform/teskcore"}},
    {"platform/teskmarshal", {"platform/tesktransport"}},
    {"platform/pivora", {"platform/tesktransport"}},

    {"solvix/math/tracking_feature.h", {}},
    {"solvix/math/kd_tree_search.h", {}},
    {"solvix/math", {"solvix/math/tracking_feature.h", "platform/lapack"}},
    {"solvix/twoview", {"solvix/math"}},
    {"solvix/optim", {"solvix/math"}},
    {"solvix/reconstruction", {"solvix/optim", "solvix/twoview"}},

    {"qel/effect", {"platform/lumora", "platform/teskui"}},
    {"qel/analysis/records", {"platform/teskcore", "solvix/math/tracking_feature.h"}},
    {"qel/analysis/src", {"qel/analysis/records", "qel/effect", "platform/teskmediatypes"}},
    {"qel/client", {"qel/analysis/records", "platform/teskmarshal", "platform/pivora"}},
    {"qel/analysis/rpc", {"qel/analysis/src", "qel/client"}},
    {"qel/analysis/effect", {"qel/analysis/src", "platform/kibo", "solvix/math/kd_tree_search.h"}},

    // The tracker effect: one class, its members defined by concern in the
    // folders above its header, which vistrel_effect gathers.
    {"plugin/effect/Vistrel/solve", {"solvix/reconstruction", "platform/kibo"}},
    {"plugin/effect/Vistrel/VistrelEffect.h", {"plugin/effect/Vistrel/solve", "qel/analysis/effect"}},
    {"plugin/effect/Vistrel/state", {"plugin/effect/Vistrel/VistrelEffect.h", "qel/client"}},
    {"plugin/effect/Vistrel/commands", {"plugin/effect/Vistrel/state", "qel/analysis/rpc"}},
    {"plugin/effect/Vistrel/scene", {"plugin/effect/Vistrel/commands"}},
    {"plugin/effect/Vistrel/overlay", {"plugin/effect/Vistrel/scene", "platform/fenn"}},
    {"plugin/effect/Vistrel/render", {"plugin/effect/Vistrel/overlay", "platform/rask"}},
    {"plugin/effect/Vistrel",
     {"plugin/effect/Vistrel/state", "plugin/effect/Vistrel/commands", "plugin/effect/Vistrel/scene",
      "plugin/effect/Vistrel/overlay", "plugin/effect/Vistrel/render"}},
    {"plugin/effect/Vistrel/module", {"plugin/effect/Vistrel"}},

    // The host owns the analysis server's connection manager.
    {"host", {"platform/lumora/host", "platform/lumora/footage", "platform/teskui", "qel/client"}},
    {"server", {"platform/tesktransport", "platform/lumora/footage"}},
};

// Where product code lives; tests and benchmarks may include anything.
const char* const kProductRoots[] = {"platform", "solvix", "qel", "plugin", "host", "server"};

// Outside libraries that one folder's target alone links: only that folder
// includes their headers (an include operand starting with one of the
// prefixes), and only its CMakeLists.txt names the library.
struct private_library {
  const char* name;                           // as find_package knows it
  std::vector<const char*> include_prefixes;  // <header>, or an include macro
  const char* folder;
};
const std::vector<private_library> kPrivateLibraries = {
    // Text is drawn by the drawing stand-in, never by the effect or solvix.
    {"Freetype", {"<ft2build.h>", "<freetype/", "FT_"}, "platform/pennix"},
};

const fs::path kSource = VISTREL_SOURCE_DIR;

std::string repo_path(const fs::path& p) { return p.lexically_relative(kSource).generic_string(); }

// Each folder with everything it may include, itself among them.
std::map<std::string, std::set<std::string>> reachable_folders() {
  std::map<std::string, std::set<std::string>> direct;
  for (const folder_edges& f : kLayers) {
    auto& to = direct[f.folder];
    for (const char* t : f.includes_from) to.insert(t);
  }
  std::map<std::string, std::set<std::string>> closure;
  for (const auto& [folder, edges] : direct) {
    std::set<std::string>& seen = closure[folder];
    std::vector<std::string> open{folder};
    while (!open.empty()) {
      const std::string next = open.back();
      open.pop_back();
      if (!seen.insert(next).second) continue;
      const auto it = direct.find(next);
      if (it != direct.end()) open.insert(open.end(), it->second.begin(), it->second.end());
    }
  }
  return closure;
}

// The folder a file belongs to, or empty when no CMakeLists.txt holds it.
std::string folder_of(const fs::path& file, const std::set<std::string>& header_folders) {
  const std::string name = repo_path(file);
  if (header_folders.count(name) != 0) return name;
  for (fs::path dir = file.parent_path(); repo_path(dir) != "." && !repo_path(dir).empty();
       dir = dir.parent_path()) {
    if (fs::exists(dir / "CMakeLists.txt")) return repo_path(dir);
  }
  return {};
}

fs::path resolve(const std::string& include, const fs::path& from) {
  for (const fs::path& candidate : {kSource / include, kSource / "platform" / include,
                                    from.parent_path() / include}) {
    if (fs::exists(candidate)) return fs::weakly_canonical(candidate);
  }
  return {};
}

struct include_line {
  fs::path file;
  int line;
  std::string text;
};

// What follows `#include` on an include line ("x.h", <x.h> or a macro), or
// empty for any other line.
std::string include_operand(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return {};
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t\r");
  return line.substr(at, end + 1 - at);
}

// The quoted header of an `#include "..."` line, or empty.
std::string quoted_include(const std::string& line) {
  const std::string operand = include_operand(line);
  if (operand.empty() || operand[0] != '"') return {};
  const std::size_t end = operand.find('"', 1);
  return end == std::string::npos ? std::string() : operand.substr(1, end - 1);
}

// Every include line of the product code, as `pick` reads it (lines it
// reads as empty are left out).
std::vector<include_line> product_includes(std::string (*pick)(const std::string&)) {
  std::vector<include_line> all;
  for (const char* root : kProductRoots) {
    if (!fs::exists(kSource / root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / root)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".inc") continue;
      std::ifstream in(entry.path());
      std::string text;
      for (int n = 1; std::getline(in, text); ++n) {
        const std::string header = pick(text);
        if (!header.empty()) all.push_back({entry.path(), n, header});
      }
    }
  }
  return all;
}

TEST(Layering, EveryProductIncludeFollowsTheFolderTable) {
  const auto closure = reachable_folders();
  std::set<std::string> header_folders;
  for (const auto& [folder, _] : closure)
    if (fs::is_regular_file(kSource / folder)) header_folders.insert(folder);

  const std::vector<include_line> includes = product_includes(&quoted_include);
  ASSERT_GT(includes.size(), 1000u) << "the product code was not found under " << kSource;
  std::set<std::string> unplaced;
  std::vector<std::string> violations;
  for (const include_line& inc : includes) {
    const std::string from = folder_of(inc.file, header_folders);
    const std::string where = repo_path(inc.file) + ":" + std::to_string(inc.line) + " \"" +
                              inc.text + "\"";
    const auto allowed = closure.find(from);
    if (allowed == closure.end()) {
      unplaced.insert(from.empty() ? repo_path(inc.file) : from);
      continue;
    }
    const fs::path target = resolve(inc.text, inc.file);
    if (target.empty()) {
      violations.push_back(where + ": no such header");
      continue;
    }
    const std::string to = folder_of(target, header_folders);
    if (to.empty() || allowed->second.count(to) == 0)
      violations.push_back(where + ": " + from + " may not include from " +
                           (to.empty() ? repo_path(target) : to));
  }
  for (const std::string& folder : unplaced)
    ADD_FAILURE() << folder << " has no place in the folder table of " << __FILE__;
  std::sort(violations.begin(), violations.end());
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

// The table names real folders, each once, and its edges only folders it
// names, so a renamed or removed folder cannot leave a stale permission.
TEST(Layering, TheTableNamesEachExistingFolderOnce) {
  std::set<std::string> named;
  for (const folder_edges& f : kLayers) {
    EXPECT_TRUE(named.insert(f.folder).second) << f.folder << " is listed twice";
    const fs::path p = kSource / f.folder;
    EXPECT_TRUE(fs::is_regular_file(p) || fs::exists(p / "CMakeLists.txt"))
        << f.folder << " is neither a header nor a folder with a CMakeLists.txt";
  }
  for (const folder_edges& f : kLayers)
    for (const char* to : f.includes_from)
      EXPECT_EQ(named.count(to), 1u) << f.folder << " lists " << to << ", which the table lacks";
}

// Nothing in the table may lead back to where it started.
TEST(Layering, NoFolderReachesItselfThroughAnother) {
  std::map<std::string, std::vector<std::string>> direct;
  for (const folder_edges& f : kLayers)
    for (const char* to : f.includes_from) direct[f.folder].push_back(to);
  for (const auto& [start, edges] : direct) {
    std::set<std::string> seen;
    std::vector<std::string> open(edges.begin(), edges.end());
    while (!open.empty()) {
      const std::string next = open.back();
      open.pop_back();
      ASSERT_NE(next, start) << start << " reaches itself";
      if (!seen.insert(next).second) continue;
      const auto it = direct.find(next);
      if (it != direct.end()) open.insert(open.end(), it->second.begin(), it->second.end());
    }
  }
}

TEST(Layering, PrivateLibrariesAreIncludedOnlyByTheFolderThatLinksThem) {
  std::set<std::string> header_folders;
  for (const folder_edges& f : kLayers)
    if (fs::is_regular_file(kSource / f.folder)) header_folders.insert(f.folder);
  const std::vector<include_line> includes = product_includes(&include_operand);
  for (const private_library& library : kPrivateLibraries) {
    int used = 0;
    for (const include_line& inc : includes) {
      const bool names_library = std::any_of(
          library.include_prefixes.begin(), library.include_prefixes.end(),
          [&](const char* prefix) { return inc.text.rfind(prefix, 0) == 0; });
      if (!names_library) continue;
      const std::string from = folder_of(inc.file, header_folders);
      if (from == library.folder) {
        ++used;
      } else {
        ADD_FAILURE() << repo_path(inc.file) << ":" << inc.line << " " << inc.text << ": only "
                      << library.folder << " links " << library.name;
      }
    }
    EXPECT_GT(used, 0) << library.folder << " no longer includes " << library.name
                       << ": drop it from the table and from its CMakeLists.txt";
  }
}

// The build files agree with the table: the library is found, and so can be
// linked, in its folder's CMakeLists.txt alone.
TEST(Layering, PrivateLibrariesAreFoundOnlyByTheFolderThatLinksThem) {
  std::vector<fs::path> build_files{kSource / "CMakeLists.txt"};
  for (const char* root : {"platform", "solvix", "qel", "plugin", "host", "server", "tests", "bench", "cmake"}) {
    if (!fs::exists(kSource / root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / root)) {
      const fs::path& p = entry.path();
      if (entry.is_regular_file() && (p.filename() == "CMakeLists.txt" || p.extension() == ".cmake"))
        build_files.push_back(p);
    }
  }
  for (const private_library& library : kPrivateLibraries) {
    const std::string found = std::string("find_package(") + library.name;
    const std::string target = std::string(library.name) + "::";
    const fs::path own = kSource / library.folder / "CMakeLists.txt";
    bool found_in_own = false;
    for (const fs::path& file : build_files) {
      std::ifstream in(file);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const bool names = text.find(found) != std::string::npos || text.find(target) != std::string::npos;
      if (file == own) {
        found_in_own = text.find(found) != std::string::npos;
      } else {
        EXPECT_FALSE(names) << repo_path(file) << " names " << library.name << ", which only "
                            << library.folder << " links";
      }
    }
    EXPECT_TRUE(found_in_own) << repo_path(own) << " does not find " << library.name;
  }
}

}  // namespace
