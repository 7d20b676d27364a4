#pragma once
// The settings page, the service sheet's "ustawienia" panel: under the title,
// in this order, the account (who is signed in, sign-out), the operator
// e-mail address, where coding sessions open (the link script's session
// targets, read and chosen here), the session clean-up, and the version with
// the update offer. The page keeps only the target list and the message
// about the last choice; the rest it reads from the installer state and the
// shell state and redraws when they change.
//
// The targets are read each time the page is shown (a spontaneous show, as
// when a minimised window comes back, does not count), from the refresh
// button and after every choice. Reads are ordered: a read applies its result
// (the list, and the chosen target's assistant copied into the installer
// state) only when no later read has started since it began, counted over
// every showing of the page. The read of a showing ends with that showing;
// reads started by buttons run on after the page has gone and still set the
// installer's assistant.
#include "XFenk.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class Model;
class Skorupa;
class Temat;
class PrzyciskZOpisem;
class QLabel;
class QVBoxLayout;

class UstawieniaWidok : public QWidget {
    Q_OBJECT
public:
    UstawieniaWidok(Model& model, Skorupa& skorupa, QWidget* rodzic = nullptr);

    const std::optional<QList<XFenk::Cel>>& cele() const { return cele_; }
    // The message of the last choice of a target, as its label shows it.
    QString komunikatCelu() const;

    // The page's widest content.
    static constexpr int maksSzerokosc = 760;

    // The pieces, for tests.
    QWidget* konto() const { return konto_; }
    QLabel* email() const { return email_; }
    QWidget* ide() const { return ide_; }
    QWidget* wierszeCelow() const { return wierszeCelow_; }
    QLabel* etykietaKomunikatu() const { return etykietaKomunikatu_; }
    QWidget* wersja() const { return wersja_; }
    QWidget* tresc() const { return tresc_; }

    // Reads the targets (a read started by a button, or by a choice).
    static QCoro::Task<> odswiezCele(QPointer<UstawieniaWidok> strona, QPointer<Model> model,
                                     std::optional<quint64> pokazanie = std::nullopt);
    // Makes `cel` the place where sessions open, then reads the targets again.
    static QCoro::Task<> wybierz(QPointer<UstawieniaWidok> strona, QPointer<Model> model, XFenk::Cel cel);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    PrzyciskZOpisem* temat(Temat t, QWidget* rodzic);
    void ustawCele(std::optional<QList<XFenk::Cel>> cele);
    void ustawKomunikatCelu(const QString& k);
    void zbudujCele();
    void zbudujWersje();
    QWidget* wiersz(const XFenk::Cel& c, QWidget* rodzic);

    Model& model_;
    Skorupa& skorupa_;
    std::optional<QList<XFenk::Cel>> cele_;
    quint64 pokazanie_ = 0;  // raised by every showing and hiding

    QWidget* tresc_ = nullptr;
    QWidget* konto_ = nullptr;
    QLabel* email_ = nullptr;
    QWidget* ide_ = nullptr;
    QWidget* wierszeCelow_ = nullptr;
    QLabel* etykietaKomunikatu_ = nullptr;
    QWidget* wersja_ = nullptr;
    QWidget* oferta_ = nullptr;   // the version section's changing lines
    QVBoxLayout* ukladWersji_ = nullptr;
    QVBoxLayout* ukladIde_ = nullptr;
};
