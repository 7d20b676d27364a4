// The archive tool's unpacking, through its own command line ("ditto -x -k"):
// whatever the archive holds, what it leaves is files, folders and links
// inside the target folder, none writable by group or others and none with a
// set-id or sticky bit (whatever the umask), no second name of a file, no link
// that leads out of the folder, and nothing beside the folder.
#include "Fuzz.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The tool's entry, compiled in under this name.
int ditto_glowna(int argc, char** argv);

namespace {

std::vector<std::string> nazwyW(const std::string& folder)
{
    std::vector<std::string> nazwy;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                nazwy.push_back(e->d_name);
        ::closedir(d);
    }
    return nazwy;
}

// Removes a tree without following links; folders are made searchable first.
void usun(const std::string& sciezka)
{
    struct stat st;
    if (::lstat(sciezka.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(sciezka.c_str(), 0700);
        for (const std::string& n : nazwyW(sciezka))
            usun(sciezka + '/' + n);
        ::rmdir(sciezka.c_str());
    } else {
        ::unlink(sciezka.c_str());
    }
}

// Whether a link target, read from the link's folder (its components below
// the target folder), names a place inside the target folder by its text.
bool tekstemWSrodku(std::vector<std::string> miejsce, const std::string& cel)
{
    if (cel.empty() || cel[0] == '/')
        return false;
    size_t od = 0;
    while (od <= cel.size()) {
        size_t do_ = cel.find('/', od);
        if (do_ == std::string::npos)
            do_ = cel.size();
        const std::string s = cel.substr(od, do_ - od);
        if (s == "..") {
            if (miejsce.empty())
                return false;
            miejsce.pop_back();
        } else if (!s.empty() && s != ".") {
            miejsce.push_back(s);
        }
        od = do_ + 1;
    }
    return true;
}

void sprawdz(const std::string& sciezka, std::vector<std::string>& miejsce, const std::string& prawdziwy)
{
    for (const std::string& n : nazwyW(sciezka)) {
        const std::string p = sciezka + '/' + n;
        struct stat st;
        WYMAGAJ(::lstat(p.c_str(), &st) == 0);
        WYMAGAJ(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        if (!S_ISLNK(st.st_mode))
            WYMAGAJ((st.st_mode & 07022) == 0);
        if (S_ISREG(st.st_mode))
            WYMAGAJ(st.st_nlink == 1);
        if (S_ISLNK(st.st_mode)) {
            char cel[PATH_MAX];
            const ssize_t dl = ::readlink(p.c_str(), cel, sizeof cel - 1);
            WYMAGAJ(dl >= 0);
            cel[dl] = '\0';
            WYMAGAJ(tekstemWSrodku(miejsce, cel));
            char dokad[PATH_MAX];
            if (::realpath(p.c_str(), dokad)) {
                const std::string d = dokad;
                WYMAGAJ(d == prawdziwy || d.rfind(prawdziwy + '/', 0) == 0);
            }
        }
        if (S_ISDIR(st.st_mode)) {
            ::chmod(p.c_str(), (st.st_mode & 0777) | 0700);
            miejsce.push_back(n);
            sprawdz(p, miejsce, prawdziwy);
            miejsce.pop_back();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dane, size_t rozmiar)
{
    // The run's own temporary folder, removed at its end.
    static const struct Piaskownica {
        std::string sciezka;
        Piaskownica()
        {
            const char* tmp = std::getenv("TMPDIR");
            sciezka = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-ditto-XXXXXX";
            WYMAGAJ(::mkdtemp(sciezka.data()) != nullptr);
        }
        ~Piaskownica() { usun(sciezka); }
    } piaskownica;
    const std::string& korzen = piaskownica.sciezka;
    const std::string archiwum = korzen + "/archiwum.zip";
    const std::string cel = korzen + "/cel";
    {
        const int fd = ::open(archiwum.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        WYMAGAJ(fd >= 0);
        WYMAGAJ(rozmiar == 0 || ::write(fd, dane, rozmiar) == ssize_t(rozmiar));
        ::close(fd);
    }

    std::string a0 = "ditto", a1 = "-x", a2 = "-k", a3 = archiwum, a4 = cel;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    ::umask(0);   // the most open one: no mode may come from it
    (void)ditto_glowna(5, argv);
    WYMAGAJ(::chdir(korzen.c_str()) == 0);

    std::vector<std::string> obok = nazwyW(korzen);
    std::sort(obok.begin(), obok.end());
    WYMAGAJ((obok == std::vector<std::string>{"archiwum.zip", "cel"}));
    char prawdziwy[PATH_MAX];
    WYMAGAJ(::realpath(cel.c_str(), prawdziwy) != nullptr);
    std::vector<std::string> miejsce;
    sprawdz(cel, miejsce, prawdziwy);
    usun(cel);
    return 0;
}
