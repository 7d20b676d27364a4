// The entry of a fuzz target built without libFuzzer: runs every input named
// on the command line (a folder stands for the files in it, in name order)
// once through the target, so that the seeds still run as a regression test.
#include "Fuzz.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> wejscia;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        if (fs::is_directory(p)) {
            std::vector<fs::path> pliki;
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file())
                    pliki.push_back(e.path());
            std::sort(pliki.begin(), pliki.end());
            wejscia.insert(wejscia.end(), pliki.begin(), pliki.end());
        } else {
            wejscia.push_back(p);
        }
    }
    for (const fs::path& p : wejscia) {
        std::ifstream f(p, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", p.c_str());
            return 1;
        }
        const std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "running %s (%zu bytes)\n", p.c_str(), d.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    }
    std::fprintf(stderr, "ran %zu inputs\n", wejscia.size());
    return 0;
}
