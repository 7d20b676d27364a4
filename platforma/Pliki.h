#pragma once
// Small file operations shared by the application's readers and writers.
#include <QByteArray>
#include <QString>

#include <optional>

namespace platforma::Pliki {

// Writes the bytes to the path atomically: a new hidden file of mode 0600 in the
// same folder, written, flushed and renamed into place. On failure the old file
// stays as it was and the temporary file is removed.
bool zapiszAtomowo(const QString& sciezka, const QByteArray& dane);

// Reads an open descriptor to its end: the bytes, or nothing on a read error
// or once there are more than `najwiecej` of them. The descriptor stays open.
std::optional<QByteArray> czytajDoKonca(int fd, qint64 najwiecej);

// The exclusive advisory lock (flock) of a file, made with mode 0600 when
// missing and never opened through a link. While another process holds it the
// lock is tried again every `krokMs` milliseconds, for at most `ms` of them.
// Held, when taken, until the object goes.
class Zamek {
public:
    Zamek(const QString& plik, qint64 ms, qint64 krokMs);
    ~Zamek();
    Zamek(const Zamek&) = delete;
    Zamek& operator=(const Zamek&) = delete;
    bool trzymany() const { return trzyma_; }

private:
    int fd_ = -1;
    bool trzyma_ = false;
};

} // namespace platforma::Pliki
