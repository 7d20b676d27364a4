// Screen clips, the Services entry and the hot key.
//
// A screen clip: the capture tool writes a PNG into the clip folder under a
// name that was free; the wait for it runs on a thread of its own (it has no
// time limit: the user may take their time), counted as a child process in
// flight. Then, back on the GUI thread, the fenk is chosen and the session
// opened with the clip. A clip from the clipboard or the command line is
// saved only once a fenk is chosen.
#include "Delegat.h"

#include "Napisy.h"
#include "Sesja.h"
#include "SesjaSchowek.h"
#include "Silnik.h"
#include "Skrot.h"
#include "Wycinek.h"

#include <platforma/Narzedzia.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include <sys/stat.h>
#include <thread>

namespace {

Delegat::Wybor& zamiennikWyboru()
{
    static Delegat::Wybor z;
    return z;
}

// The capture's target: a name in the clip folder that nothing holds yet.
QString celZrzutu(const QString& katalog)
{
    QString cel;
    for (int proba = 0; proba < 8; ++proba) {
        cel = katalog + QLatin1Char('/') + Sesja::znacznik(QDateTime::currentDateTime()) + QStringLiteral(".png");
        struct stat st {};
        if (::lstat(QFile::encodeName(cel).constData(), &st) != 0)
            return cel;
    }
    return {};
}

// The capture's result counts only as a regular file of our own, not a link,
// with something in it.
bool zrzutGotowy(const QString& cel)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(cel).constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_uid != ::geteuid())
        return false;
    ::chmod(QFile::encodeName(cel).constData(), 0600);
    return true;
}

} // namespace

void Delegat::zrzutEkranu()
{
    if (zamiennikZrzutu) {
        zamiennikZrzutu();
        return;
    }
    const QString katalog = Sesja::katalogSchowka();
    const QString narzedzie = platforma::Narzedzia::sciezka(platforma::Narzedzie::screencapture);
    QPointer<Delegat> ja(this);
    std::thread([ja, katalog, narzedzie] {
        const auto koniec = [ja] {
            QMetaObject::invokeMethod(
                qApp,
                [ja] {
                    if (ja && ja->poZrzucie)
                        ja->poZrzucie(std::nullopt);
                },
                Qt::QueuedConnection);
        };
        // The tool writes into the folder: only one that is ours alone.
        if (!Sesja::przygotujKatalog(katalog))
            return koniec();
        const QString cel = celZrzutu(katalog);
        if (cel.isEmpty() || narzedzie.isEmpty())
            return koniec();
        const bool uruchomiony = Silnik::Trwajace::wokol([&] {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.setStandardInputFile(QProcess::nullDevice());
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(narzedzie, {QStringLiteral("-i"), QStringLiteral("-x"), cel});
            if (!p.waitForStarted(-1))
                return false;
            p.waitForFinished(-1);
            return true;
        });
        if (!uruchomiony || !zrzutGotowy(cel))
            return koniec();
        QMetaObject::invokeMethod(
            qApp,
            [ja, cel] {
                if (!ja)
                    return;
                if (ja->poZrzucie)
                    ja->poZrzucie(cel);
                if (const std::optional<QString> fenk = ja->wybierzFenka())
                    ja->uruchom(*fenk, std::nullopt, {cel});
            },
            Qt::QueuedConnection);
    }).detach();
}

bool Delegat::zapytajFenka(const QMimeData& tablica, const QString&, QString* blad)
{
    const std::optional<Wycinek> w = Wycinek::zTablicy(tablica);
    if (!w) {
        if (blad)
            *blad = L(QStringLiteral("zapytaj.nothing_to_ask_about"));
        return false;
    }
    QPointer<Delegat> ja(this);
    QMetaObject::invokeMethod(
        this,
        [ja, w = *w] {
            if (ja)
                ja->zapytaj(w);
        },
        Qt::QueuedConnection);
    return true;
}

QString Delegat::zapytajO(const QStringList& pliki)
{
    QString blad;
    if (!pliki.isEmpty()) {
        QMimeData dane;
        QList<QUrl> adresy;
        for (const QString& p : pliki)
            adresy << QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath());
        dane.setUrls(adresy);
        zapytajFenka(dane, {}, &blad);
        return blad;
    }
    // Once: on X11 each read of another application's clipboard waits for it.
    const QMimeData* schowek = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!schowek) {
        QMimeData puste;
        zapytajFenka(puste, {}, &blad);
        return blad;
    }
    zapytajFenka(*schowek, {}, &blad);
    return blad;
}

std::optional<QString> Delegat::wybierzFenka()
{
    const QStringList fenki = Sesja::zainstalowane(Sesja::domFenkow());
    if (fenki.size() == 1)
        return fenki.first();
    if (fenki.isEmpty()) {
        alert(L(QStringLiteral("zapytaj.no_fenk_installed_yet")), L(QStringLiteral("zapytaj.install_one_from_the_reduz")));
        return std::nullopt;
    }
    return wybor(L(QStringLiteral("zapytaj.ask_which_fenk")), fenki,
                 {L(QStringLiteral("zapytaj.ask")), L(QStringLiteral("opisy.cancel"))});
}

void Delegat::zapytaj(const Wycinek& o)
{
    const std::optional<QString> fenk = wybierzFenka();
    if (!fenk)
        return;
    QStringList pliki;
    try {
        switch (o.rodzaj) {
        case Wycinek::Rodzaj::tekst:
            pliki << Sesja::zapiszTekst(o.tekst);
            break;
        case Wycinek::Rodzaj::obraz:
            pliki << Sesja::zapiszObraz(o.obraz);
            break;
        case Wycinek::Rodzaj::pliki:
            // Each file under a tag of its own; the first failure stops, what
            // was saved before it stays.
            for (qsizetype i = 0; i < o.pliki.size(); ++i)
                pliki << Sesja::zapiszPlik(o.pliki[i], int(i + 1));
            break;
        }
    } catch (Sesja::BladSchowka b) {
        if (b == Sesja::BladSchowka::zaDuzy)
            alert(L(QStringLiteral("zapytaj.that_is_too_big")), L(QStringLiteral("zapytaj.reduz_takes_up_to_25")));
        else
            alert(L(QStringLiteral("zapytaj.i_could_not_save_the")),
                  L(QStringLiteral("zapytaj.nothing_was_sent_to_claude")));
        return;
    } catch (const Sesja::BladSystemu&) {
        alert(L(QStringLiteral("zapytaj.i_could_not_save_the")), L(QStringLiteral("zapytaj.nothing_was_sent_to_claude")));
        return;
    }
    uruchom(*fenk, std::nullopt, pliki);
}

std::optional<QString> Delegat::wybor(const QString& tytul, const QStringList& pozycje, const QStringList& przyciski)
{
    if (const Wybor& z = zamiennikWyboru())
        return z(tytul, pozycje, przyciski);
    QMessageBox m;
    m.setTextFormat(Qt::PlainText);
    m.setText(tytul);
    m.setIcon(QMessageBox::Question);
    auto* lista = new QComboBox(&m);
    lista->setFixedSize(260, 26);
    // Ids are outside text: plain items, never markup.
    lista->addItems(pozycje);
    lista->setCurrentIndex(pozycje.isEmpty() ? -1 : 0);
    if (auto* uklad = qobject_cast<QGridLayout*>(m.layout()))
        uklad->addWidget(lista, 1, 1, 1, uklad->columnCount() - 1);
    QList<QAbstractButton*> guziki;
    for (const QString& p : przyciski)
        guziki << m.addButton(p, guziki.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!guziki.isEmpty())
        m.setDefaultButton(qobject_cast<QPushButton*>(guziki.first()));
    m.raise();
    m.activateWindow();
    m.exec();
    if (guziki.isEmpty() || m.clickedButton() != guziki.first() || lista->currentIndex() < 0)
        return std::nullopt;
    return lista->currentText();
}

void Delegat::ustawWybor(Wybor zamiennik)
{
    zamiennikWyboru() = std::move(zamiennik);
}

std::optional<QStringList> Delegat::plikiPytania(const QStringList& argumenty, const QString& katalog)
{
    const qsizetype flaga = argumenty.indexOf(QStringLiteral("--zapytaj"), 1);
    if (flaga < 0)
        return std::nullopt;
    QStringList pliki;
    for (qsizetype i = flaga + 1; i < argumenty.size(); ++i) {
        if (argumenty[i].isEmpty())
            continue;
        pliki << QDir::cleanPath(QDir(katalog).absoluteFilePath(argumenty[i]));
    }
    return pliki;
}

std::optional<int> Delegat::przekazPytanie(const platforma::Kopie::Kopia& kopia)
{
    const std::optional<QStringList> pliki = plikiPytania(argumenty_, QDir::currentPath());
    if (!pliki)
        return 0;
    const std::optional<QString> odpowiedz = platforma::Kopie::zapytaj(kopia, *pliki);
    if (!odpowiedz)
        return std::nullopt;
    if (odpowiedz->isEmpty())
        return 0;
    std::fprintf(stderr, "%s\n", odpowiedz->toLocal8Bit().constData());
    std::fflush(stderr);
    return 1;
}

// The Services provider: the running copy answers the questions later copies
// hand over; a copy started with a question asks itself once start has run.
void Delegat::ustawUslugi()
{
    QPointer<Delegat> ja(this);
    if (rejestracja_)
        rejestracja_->pytanie = [ja](const QStringList& pliki) {
            return ja ? ja->zapytajO(pliki) : QString();
        };
    if (const std::optional<QStringList> pliki = plikiPytania(argumenty_, QDir::currentPath())) {
        QTimer::singleShot(0, this, [ja, pliki = *pliki] {
            if (!ja)
                return;
            const QString blad = ja->zapytajO(pliki);
            if (!blad.isEmpty()) {
                std::fprintf(stderr, "%s\n", blad.toLocal8Bit().constData());
                std::fflush(stderr);
            }
        });
    }
}

void Delegat::ustawSkrot()
{
    QPointer<Delegat> ja(this);
    Skrot::zarejestruj([ja] {
        if (ja)
            ja->zrzutEkranu();
    });
}
