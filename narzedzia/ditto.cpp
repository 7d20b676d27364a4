// The archive tool:
//   ditto -x -k <archive.zip> <folder>                 unpack a zip archive into the folder
//   ditto -c -k [--keepParent] <source> <archive.zip>  pack a folder into a zip archive
// Unpacking keeps symbolic links and modes, the latter masked to at most 0755
// for folders and executables and 0644 for other files (no set-id, sticky or
// group and other write bits, whatever the archive says), and refuses
// every entry that would land outside the folder: an absolute name, a ".."
// component, a write through a link, a link whose target leaves the folder, a
// hard link, a device, a fifo or a socket. Exit status 0 on success, 1 on
// failure, 2 on a usage error.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int blad(const std::string& tekst)
{
    std::fprintf(stderr, "ditto: %s\n", tekst.c_str());
    return 1;
}

std::vector<std::string> skladniki(const std::string& sciezka)
{
    std::vector<std::string> wynik;
    std::string biezacy;
    for (char c : sciezka) {
        if (c == '/') {
            if (!biezacy.empty())
                wynik.push_back(biezacy);
            biezacy.clear();
        } else {
            biezacy += c;
        }
    }
    if (!biezacy.empty())
        wynik.push_back(biezacy);
    return wynik;
}

// The entry's name made relative and plain ("a/./b//c" -> "a/b/c"), or empty
// when it is absolute, has a ".." component or names nothing.
std::string bezpiecznaNazwa(const char* nazwa)
{
    if (!nazwa || !*nazwa || nazwa[0] == '/')
        return {};
    std::string wynik;
    for (const std::string& s : skladniki(nazwa)) {
        if (s == ".")
            continue;
        if (s == "..")
            return {};
        if (!wynik.empty())
            wynik += '/';
        wynik += s;
    }
    return wynik;
}

// A link target stays inside the folder when it is relative, climbs only at
// its start (so no later ".." can undo a link it passes through) and never
// climbs above the folder from the link's own place.
bool celWSrodku(const std::string& nazwaLinku, const char* cel)
{
    if (!cel || !*cel || cel[0] == '/')
        return false;
    const size_t glebokosc = skladniki(nazwaLinku).size() - 1;
    size_t wGore = 0;
    bool zszedl = false;
    for (const std::string& s : skladniki(cel)) {
        if (s == ".")
            continue;
        if (s == "..") {
            if (zszedl)
                return false;
            ++wGore;
        } else {
            zszedl = true;
        }
    }
    return wGore <= glebokosc;
}

// The mode an unpacked folder or file gets: at most 0755 for folders and for
// files with an execute bit, at most 0644 for other files.
mode_t dozwolonyTryb(mode_t typ, mode_t tryb)
{
    const bool wykonywalny = typ == AE_IFDIR || (tryb & 0111) != 0;
    return tryb & (wykonywalny ? 0755 : 0644);
}

int rozpakuj(const char* archiwum, const char* folder)
{
    // The folders the archive does not list are made on the way: they too
    // get at most 0755, whatever the umask the tool was started with.
    ::umask(::umask(0) | 022);
    std::string cel = folder;
    // mkdir -p
    for (size_t i = 1; i <= cel.size(); ++i) {
        if (i == cel.size() || cel[i] == '/') {
            const std::string czesc = cel.substr(0, i);
            if (::mkdir(czesc.c_str(), 0755) != 0 && errno != EEXIST)
                return blad(czesc + ": " + std::strerror(errno));
        }
    }
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, archiwum, 1 << 16) != ARCHIVE_OK) {
        const std::string t = archive_error_string(a) ? archive_error_string(a) : "cannot open";
        archive_read_free(a);
        return blad(std::string(archiwum) + ": " + t);
    }
    if (::chdir(folder) != 0) {
        archive_read_free(a);
        return blad(std::string(folder) + ": " + std::strerror(errno));
    }
    struct archive* d = archive_write_disk_new();
    archive_write_disk_set_options(d, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                          | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                          | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS
                                          | ARCHIVE_EXTRACT_NO_OVERWRITE);
    int wynik = 0;
    for (;;) {
        struct archive_entry* e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            wynik = blad(std::string("bad archive: ") + (archive_error_string(a) ? archive_error_string(a) : ""));
            break;
        }
        const char* surowa = archive_entry_pathname(e);
        const std::string nazwa = bezpiecznaNazwa(surowa);
        if (nazwa.empty()) {
            wynik = blad(std::string("refusing entry outside the folder: ") + (surowa ? surowa : "(none)"));
            break;
        }
        const mode_t typ = archive_entry_filetype(e);
        if (archive_entry_hardlink(e)) {
            wynik = blad("refusing hard link: " + nazwa);
            break;
        }
        if (typ == AE_IFLNK) {
            if (!celWSrodku(nazwa, archive_entry_symlink(e))) {
                wynik = blad("refusing link that leaves the folder: " + nazwa);
                break;
            }
        } else if (typ != AE_IFREG && typ != AE_IFDIR) {
            wynik = blad("refusing entry that is not a file, folder or link: " + nazwa);
            break;
        }
        archive_entry_set_pathname(e, nazwa.c_str());
        if (typ != AE_IFLNK)
            archive_entry_set_perm(e, dozwolonyTryb(typ, archive_entry_perm(e)));
        if (archive_write_header(d, e) < ARCHIVE_WARN) {
            wynik = blad(nazwa + ": " + (archive_error_string(d) ? archive_error_string(d) : "cannot write"));
            break;
        }
        if (typ == AE_IFREG) {
            const void* blok;
            size_t rozmiar;
            la_int64_t przesuniecie;
            int rr;
            while ((rr = archive_read_data_block(a, &blok, &rozmiar, &przesuniecie)) == ARCHIVE_OK) {
                if (archive_write_data_block(d, blok, rozmiar, przesuniecie) < ARCHIVE_WARN) {
                    rr = ARCHIVE_FATAL;
                    break;
                }
            }
            if (rr != ARCHIVE_EOF) {
                wynik = blad(nazwa + ": " + (archive_error_string(a) ? archive_error_string(a) : "cannot unpack"));
                break;
            }
        }
        if (archive_write_finish_entry(d) < ARCHIVE_WARN) {
            wynik = blad(nazwa + ": " + (archive_error_string(d) ? archive_error_string(d) : "cannot finish"));
            break;
        }
    }
    if (archive_write_close(d) != ARCHIVE_OK && wynik == 0)
        wynik = blad(archive_error_string(d) ? archive_error_string(d) : "cannot finish unpacking");
    archive_write_free(d);
    archive_read_free(a);
    return wynik;
}

struct Pakowanie {
    struct archive* a;
    std::string korzen;
};

int dodaj(Pakowanie& p, const std::string& wzgledna, const std::string& nazwaWArchiwum)
{
    const std::string pelna = wzgledna.empty() ? p.korzen : p.korzen + "/" + wzgledna;
    struct stat st;
    if (::lstat(pelna.c_str(), &st) != 0)
        return blad(pelna + ": " + std::strerror(errno));
    const bool korzen = nazwaWArchiwum.empty();
    if (!korzen) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, nazwaWArchiwum.c_str());
        archive_entry_set_perm(e, st.st_mode & 07777);
        archive_entry_set_mtime(e, st.st_mtime, 0);
        if (S_ISREG(st.st_mode)) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, st.st_size);
        } else if (S_ISDIR(st.st_mode)) {
            archive_entry_set_filetype(e, AE_IFDIR);
        } else if (S_ISLNK(st.st_mode)) {
            std::string cel(4096, '\0');
            const ssize_t n = ::readlink(pelna.c_str(), cel.data(), cel.size());
            if (n < 0) {
                archive_entry_free(e);
                return blad(pelna + ": " + std::strerror(errno));
            }
            cel.resize(size_t(n));
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, cel.c_str());
        } else {
            archive_entry_free(e);
            return blad(pelna + ": not a file, folder or link");
        }
        if (archive_write_header(p.a, e) != ARCHIVE_OK) {
            archive_entry_free(e);
            return blad(pelna + ": " + archive_error_string(p.a));
        }
        archive_entry_free(e);
        if (S_ISREG(st.st_mode)) {
            const int fd = ::open(pelna.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return blad(pelna + ": " + std::strerror(errno));
            std::vector<char> bufor(1 << 16);
            for (;;) {
                const ssize_t n = ::read(fd, bufor.data(), bufor.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    ::close(fd);
                    return blad(pelna + ": " + std::strerror(errno));
                }
                if (n == 0)
                    break;
                if (archive_write_data(p.a, bufor.data(), size_t(n)) != n) {
                    ::close(fd);
                    return blad(pelna + ": " + archive_error_string(p.a));
                }
            }
            ::close(fd);
        }
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* d = ::opendir(pelna.c_str());
        if (!d)
            return blad(pelna + ": " + std::strerror(errno));
        std::vector<std::string> nazwy;
        while (dirent* x = ::readdir(d)) {
            const std::string n = x->d_name;
            if (n != "." && n != "..")
                nazwy.push_back(n);
        }
        ::closedir(d);
        std::sort(nazwy.begin(), nazwy.end());
        for (const std::string& n : nazwy) {
            const int r = dodaj(p, wzgledna.empty() ? n : wzgledna + "/" + n,
                                korzen ? n : nazwaWArchiwum + "/" + n);
            if (r != 0)
                return r;
        }
    }
    return 0;
}

int spakuj(const char* zrodlo, const char* archiwum, bool zRodzicem)
{
    std::string korzen = zrodlo;
    while (korzen.size() > 1 && korzen.back() == '/')
        korzen.pop_back();
    struct stat st;
    if (::stat(korzen.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return blad(korzen + ": not a folder");
    const std::string tymczasowe = std::string(archiwum) + ".tmp";
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_zip_set_compression_deflate(a);
    if (archive_write_open_filename(a, tymczasowe.c_str()) != ARCHIVE_OK) {
        const std::string t = archive_error_string(a);
        archive_write_free(a);
        return blad(tymczasowe + ": " + t);
    }
    Pakowanie p{a, korzen};
    const size_t ukosnik = korzen.find_last_of('/');
    const std::string rodzic = ukosnik == std::string::npos ? korzen : korzen.substr(ukosnik + 1);
    int wynik = zRodzicem ? dodaj(p, {}, rodzic) : dodaj(p, {}, {});
    if (archive_write_close(a) != ARCHIVE_OK && wynik == 0)
        wynik = blad(archive_error_string(a));
    archive_write_free(a);
    if (wynik == 0 && ::rename(tymczasowe.c_str(), archiwum) != 0)
        wynik = blad(std::string(archiwum) + ": " + std::strerror(errno));
    if (wynik != 0)
        ::unlink(tymczasowe.c_str());
    return wynik;
}

int uzycie()
{
    std::fputs("usage: ditto -x -k <archive.zip> <folder>\n"
               "       ditto -c -k [--keepParent] <source> <archive.zip>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    bool x = false, c = false, k = false, rodzic = false;
    std::vector<const char*> pozycyjne;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-x")
            x = true;
        else if (a == "-c")
            c = true;
        else if (a == "-k")
            k = true;
        else if (a == "--keepParent")
            rodzic = true;
        else if (a == "--sequesterRsrc" || a == "--rsrc" || a == "--norsrc")
            ;
        else if (!a.empty() && a[0] == '-')
            return uzycie();
        else
            pozycyjne.push_back(argv[i]);
    }
    if (x == c || !k || pozycyjne.size() != 2)
        return uzycie();
    if (x)
        return rodzic ? uzycie() : rozpakuj(pozycyjne[0], pozycyjne[1]);
    return spakuj(pozycyjne[0], pozycyjne[1], rodzic);
}
