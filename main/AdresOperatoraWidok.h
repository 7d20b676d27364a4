#pragma once
// The operator e-mail address section of the settings page: the user picks
// one of the fenki the gate offers them and registers an address from which
// that fenk takes its commands. The section sends the address to the gate,
// waits until the gate reports the confirmation code mailed, and sends back
// the code the user types; the gate decides, mails and counts the attempts.
// Every request goes through the installer's gate client (Model::zapytaj),
// so a lapsed access session is refreshed silently and the request repeated
// once; the gate's own refusals are 403s too, so each of them costs one more
// request and a trip of the installer through sign-in.
//
// What the section knows of a request lives in a state object that the
// running requests share (std::shared_ptr, no QObject parent): a wait or a
// confirmation still running when the section goes away goes on and ends,
// and what it sets is shown nowhere. While a submit or a confirmation is in
// flight both buttons are disabled and a press starts nothing, so a double
// click mails one code and spends one attempt.
#include "Model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

class PrzyciskZOpisem;
class QComboBox;
class QLabel;
class QLineEdit;

namespace AdresOperatora {

// The gate's paths.
inline const QString sciezka = QStringLiteral("adres-operatora");
// The poll of request `zlecenie` and its confirmation; the id is one encoded
// path segment.
QString sciezkaOdpytania(const QString& zlecenie);
QString sciezkaPotwierdzenia(const QString& zlecenie);

// The states the section tells apart.
inline const QString nowe = QStringLiteral("nowe");
inline const QString czekaNaKod = QStringLiteral("czeka-na-kod");
inline const QString nieUmiem = QStringLiteral("nie-umiem");
inline const QString potwierdzony = QStringLiteral("potwierdzony");

// The wait for the code: this many polls, each after this pause.
inline constexpr int rundy = 40;
inline constexpr std::chrono::milliseconds pauza{5000};

// The mail provider's forwarding settings page.
QUrl stronaPrzekazywania();

// A gate answer read as a JSON object; anything else reads as an empty object.
QJsonObject cialo(const QByteArray& dane);
// The id of an accepted submit: a string that can stand as a path segment;
// none otherwise.
std::optional<QString> idZlecenia(const QJsonObject& o);

// A code counts as typed in when it has exactly 6 user-perceived characters
// (graphemes), whatever they are.
inline constexpr int dlugoscKodu = 6;
bool kodGotowy(const QString& kod);
// The submit button is enabled when the address holds "@", the request is
// not "nowe" and nothing is in flight.
bool zlozMozna(const QString& adres, const QString& stan, bool wLocie);
// The confirm button is enabled when the code is typed in and nothing is in flight.
bool potwierdzMozna(const QString& kod, bool wLocie);

} // namespace AdresOperatora

// The section's state, shared by the running requests. Changed on the GUI
// thread only; `zmiana` after every change.
class AdresOperatoraStan : public QObject {
    Q_OBJECT
public:
    QString fenk, adres, kod, zlecenie, stan, komunikat;
    // A submit or a confirmation is on its way.
    bool wLocie = false;

    void ustaw(QString AdresOperatoraStan::*pole, const QString& wartosc);
    void ustawWLocie(bool w);
signals:
    void zmiana();
};

class AdresOperatoraWidok : public QWidget {
    Q_OBJECT
public:
    explicit AdresOperatoraWidok(Model& model, QWidget* rodzic = nullptr);

    const std::shared_ptr<AdresOperatoraStan>& stan() const { return stan_; }

    // The pieces, for tests (null while the units are missing).
    QComboBox* wybor() const { return wybor_; }
    QLineEdit* poleAdresu() const { return adres_; }
    QLineEdit* poleKodu() const { return kod_; }
    PrzyciskZOpisem* zloz() const { return zloz_; }
    PrzyciskZOpisem* potwierdz() const { return potwierdz_; }
    PrzyciskZOpisem* google() const { return google_; }
    QLabel* komunikat() const { return komunikat_; }

    // The operations, on the shared state; each returns when its requests are done.
    static QCoro::Task<> zloz(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model);
    static QCoro::Task<> czekajNaKod(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model);
    static QCoro::Task<> potwierdz(std::shared_ptr<AdresOperatoraStan> s, QPointer<Model> model);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void zbudujWybor();
    void odswiez();

    Model& model_;
    std::shared_ptr<AdresOperatoraStan> stan_;
    QWidget* zJednostkami_ = nullptr;   // the picker, the fields and the buttons
    QLabel* brakJednostek_ = nullptr;
    QComboBox* wybor_ = nullptr;
    QLineEdit* adres_ = nullptr;
    QLineEdit* kod_ = nullptr;
    QWidget* wierszKodu_ = nullptr;
    PrzyciskZOpisem* zloz_ = nullptr;
    PrzyciskZOpisem* potwierdz_ = nullptr;
    PrzyciskZOpisem* google_ = nullptr;
    QLabel* komunikat_ = nullptr;
};
