#pragma once
// Whole folder trees on disk: removal and copying that never follow a
// symbolic link, an atomic exchange of two paths, and a rename that never
// replaces.
#include <QString>

#include <functional>

namespace platforma::Drzewo {

// Removes the item at the path and, for a folder, everything in it, without
// following links (a link is removed, never what it points to); folders that
// deny writing are opened up first. True when nothing is left at the path
// (also when nothing was there).
bool usun(const QString& sciezka);

// Copies the item at `z` to `do_`, which must not exist: folders, regular
// files (with their modes) and symbolic links (as links). Any other kind of
// item fails the copy. On failure the partial copy is removed and *blad holds
// the reason.
bool kopiuj(const QString& z, const QString& do_, QString* blad = nullptr);

// Exchanges the items at the two paths in one step (both must exist and lie
// on the same file system).
bool zamien(const QString& a, const QString& b, QString* blad = nullptr);

// Renames `z` to `do_` on the same file system, failing when `do_` exists.
bool przenies(const QString& z, const QString& do_, QString* blad = nullptr);

// Whether both paths (which must exist) lie on the same file system.
bool tenSamSystem(const QString& a, const QString& b);

// Test form: asked with both paths before every exchange and rename above; an
// error number it answers fails that operation with it, leaving the disk as
// it is; 0 lets the operation run. Empty (the default): no faults.
using Awaria = std::function<int(const QString& z, const QString& do_)>;
void ustawAwarie(Awaria awaria);

} // namespace platforma::Drzewo
