#pragma once
// The band at the top of the install panel while a link proposed a fenk that
// is not on this computer: with the fenk in the gate's list, its name and the
// install button, which consumes the proposal and then opens the installer's
// assistant picker for that fenk; without it, the id as the link named it and
// no button (the gate does not offer that fenk to this user).
//
// The band keeps no state of its own: it follows the list of fenki (a
// refresh that adds or drops the fenk switches its form) and the brand's
// accent, behind it at 8 %.
#include "Fenk.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class Model;
class PrzyciskZOpisem;
class QHBoxLayout;
class QLabel;
class Skorupa;

class ProsbaDoinstalowania : public QWidget {
    Q_OBJECT
public:
    ProsbaDoinstalowania(Model& model, Skorupa& skorupa, const QString& id, QWidget* rodzic = nullptr);

    // The first fenk of the list whose id is exactly `id` (letter case and
    // all, nothing trimmed).
    static std::optional<Fenk> znajdz(const QList<Fenk>& reduz, const QString& id);

    const QString& id() const { return id_; }
    // What is shown now (the button is null without a fenk).
    QLabel* tekst() const { return tekst_; }
    PrzyciskZOpisem* przycisk() const { return przycisk_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void odswiez();
    QString tekstFormy(const std::optional<Fenk>& f) const;
    void zainstaluj();

    Model& model_;
    Skorupa& skorupa_;
    QString id_;
    QHBoxLayout* uklad_;
    QLabel* tekst_ = nullptr;
    PrzyciskZOpisem* przycisk_ = nullptr;
    QList<QWidget*> zmienne_;   // what each form adds after the symbol
};
