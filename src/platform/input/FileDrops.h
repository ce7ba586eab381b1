// Files and folders dropped on the window, as an engine service: GetServices().Get<FileDrops>(). The window
// backend groups the paths of one drop; a drop is taken whole once it is complete.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

class FileDrops {
  public:
    void Begin() { pending_.clear(); }
    void Add(std::string path) { pending_.push_back(std::move(path)); }
    void Complete() {
        if (!pending_.empty()) complete_.push_back(std::move(pending_));
        pending_.clear();
    }
    // The drops completed since the last call, oldest first.
    std::vector<std::vector<std::string>> Take() { return std::exchange(complete_, {}); }

  private:
    std::vector<std::string> pending_;
    std::vector<std::vector<std::string>> complete_;
};

}  // namespace platform
