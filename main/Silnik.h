#pragma once
// The runner of the application's Python resource scripts, the process-wide
// count of child processes in flight, and the reading of a run's output as JSON.
#include <platforma/Proces.h>

#include <QByteArray>
#include <QException>
#include <QFuture>
#include <QJsonDocument>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace Silnik {

// The interpreter the scripts run with.
inline const QString python = QStringLiteral("/usr/bin/python3");

struct Wynik {
    qint32 kod = 0;     // exit status; 128 + signal number for a script ended by a signal
    QByteArray stdout;  // standard output
    QString stderr;     // error output as text (empty when it is not valid UTF-8)
};

// What a run, or the reading of its output, fails with.
class Blad : public QException {
public:
    enum class Rodzaj { brakSkryptu, start, json };

    static Blad brakSkryptu(const QString& plik) { return Blad(Rodzaj::brakSkryptu, plik); }
    static Blad start(const QString& opis) { return Blad(Rodzaj::start, opis); }
    static Blad json(const QString& powod) { return Blad(Rodzaj::json, powod); }

    Rodzaj rodzaj() const { return rodzaj_; }
    // brakSkryptu: the script's file name; start: the system's description of
    // the launch error; json: the reason the output is not JSON.
    const QString& tekst() const { return tekst_; }

    const char* what() const noexcept override { return utf8.constData(); }
    void raise() const override { throw *this; }
    Blad* clone() const override { return new Blad(*this); }

private:
    Blad(Rodzaj r, const QString& t) : rodzaj_(r), tekst_(t), utf8(t.toUtf8()) {}
    Rodzaj rodzaj_;
    QString tekst_;
    QByteArray utf8;
};

// Cancel token, shared by the caller and the run (one token per run).
class Zadanie {
public:
    // Attaches the run's process. When the token was cancelled before, the
    // process is asked to end at once.
    void ustaw(std::shared_ptr<platforma::Proces> proces);
    // Sets `anulowano` and asks an attached, running process to end.
    void anuluj();
    bool anulowano() const;

private:
    mutable QMutex zamek;
    std::shared_ptr<platforma::Proces> proces;
    bool anulowano_ = false;
};

// Byte accumulator.
class Bufor {
public:
    void dodaj(QByteArrayView bajty);
    // All bytes as UTF-8; empty when they are not valid UTF-8.
    QString tekst() const;
    QByteArray dane() const;

private:
    mutable QMutex zamek;
    QByteArray dane_;
};

// Splits a byte stream into lines at LF.
class Liniowiec {
public:
    // Appends the bytes and returns the lines completed by them, in order:
    // the bytes before each LF, as UTF-8; empty and undecodable lines are
    // dropped; a CR before the LF stays.
    QStringList dodaj(QByteArrayView bajty);
    // The bytes not yet returned, as UTF-8 text (and empties the splitter);
    // nothing when they are empty or not valid UTF-8.
    std::optional<QString> reszta();

private:
    QMutex zamek;
    QByteArray dane;
};

// The process-wide count of child processes in flight, never below zero.
namespace Trwajace {
void zmien(int zmiana);
int ile();
// Counts one child process around a synchronous body; its result or its
// exception is passed on, and the count is restored either way.
template <typename F>
auto wokol(F&& cialo) -> decltype(cialo())
{
    zmien(+1);
    struct Odlicz {
        ~Odlicz() { zmien(-1); }
    } odlicz;
    return std::forward<F>(cialo)();
}
} // namespace Trwajace

using Odbiorca = std::function<void(const QString&)>;

// A thread pool of its own for work that blocks a thread for minutes (script,
// installer and tool runs), so that such work takes none of the shared pool's
// few threads. Never destroyed: leaving the application waits for none of its
// threads. Idle threads end after 30 s.
QThreadPool* pulaWlasna(int watki);

// Strict UTF-8: nothing when the bytes are not valid UTF-8.
std::optional<QString> utf8(QByteArrayView bajty);
// The text split at line breaks (LF, CR, CR LF, VT, FF, NEL, LS, PS), empty
// pieces dropped.
QStringList linie(QStringView tekst);
// Whether the character is one of those line breaks.
bool przerwaLinii(QChar c);
// The text without the spaces and tabs at both of its ends.
QStringView przytnijPoziomo(QStringView s);

// The path of a script among the bundle's resources (the name is split at its
// last dot into base name and extension), or nothing when it is not there.
std::optional<QString> skrypt(const QString& nazwa);

// The worker: runs the script at `sciezka` as python -B <sciezka> <argumenty>
// with the runner's environment, blocking the calling thread for the whole run;
// `postep` gets the error output's lines, `linia` (line mode) the standard
// output's. Returns the result whatever the exit status; throws Blad::start
// when the interpreter cannot be launched. Neither looks the script up nor
// counts the run.
Wynik wykonaj(const QString& sciezka, const QStringList& argumenty, double limit = 120,
              std::shared_ptr<Zadanie> zadanie = {}, Odbiorca postep = {}, Odbiorca linia = {});

// The worker started on the runner's own thread pool; await the future from a
// thread with an event loop. For clients that look the script up and keep the
// count themselves.
QFuture<Wynik> praca(const QString& sciezka, const QStringList& argumenty, double limit = 120,
                     std::shared_ptr<Zadanie> zadanie = {}, Odbiorca postep = {}, Odbiorca linia = {});

// Looks the script up, counts the run, runs it on a worker thread and resumes
// the caller with its result. Throws Blad::brakSkryptu (nothing started,
// nothing counted) or Blad::start.
// With g++ 12, build the argument list in a variable first: a braced list
// inside a co_await expression does not compile ("array used as initializer").
QCoro::Task<Wynik> uruchom(QString skrypt, QStringList argumenty, double limit = 120,
                           std::shared_ptr<Zadanie> zadanie = {}, Odbiorca postep = {},
                           Odbiorca linia = {});

// The environment the scripts run with: this process's, with the fixed search
// path and byte-code writing switched off.
QStringList srodowisko();

// The standard output read as JSON (an object or an array at the top level);
// throws Blad::json with the first non-empty line of the error output, or
// "kod <status>" when it has none.
QJsonDocument json(const Wynik& wynik);

} // namespace Silnik
