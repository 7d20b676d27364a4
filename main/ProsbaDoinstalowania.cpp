/*
 * Draws a tinted strip with a fixed link symbol followed by a replaceable part: a text and, when
 * the model's list holds the id, an install button. A change of the list rebuilds that part
 * through odswiez, while a brand change only rewrites the text and repaints. A press looks the
 * fenk up again, clears the proposal in the shell and hands the fenk to the model.
 */
#include "ProsbaDoinstalowania.h"

#include "Kolor.h"
#include "MarkaStan.h"
#include "Model.h"
#include "Napisy.h"
#include "Powloka.h"
#include "PrzyciskZOpisem.h"
#include "Wyglad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

ProsbaDoinstalowania::ProsbaDoinstalowania(Model& model, Skorupa& skorupa, const QString& id, QWidget* rodzic)
    : QWidget(rodzic), model_(model), skorupa_(skorupa), id_(id)
{
    setObjectName(QStringLiteral("prosba"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    uklad_ = new QHBoxLayout(this);
    uklad_->setContentsMargins(28, 34, 28, 10);
    uklad_->setSpacing(12);
    const int wysokosc = QFontMetrics(font()).height();
    uklad_->addWidget(new Wyglad::Symbol(QStringLiteral("link"), wysokosc, [] { return Kolor::akcent(); }, this),
                      0, Qt::AlignVCenter);
    connect(&model_, &Model::reduzZmienione, this, &ProsbaDoinstalowania::odswiez);
    // The accent and the noun forms follow the brand in force.
    connect(&MarkaStan::wspolny(), &MarkaStan::stanChanged, this, [this] {
        // The brand changes the wording but not whether the fenk is listed, so the label is
        // rewritten in place and the button stays.
        if (tekst_)
            tekst_->setText(tekstFormy(znajdz(model_.reduz(), id_)));
        update();
    });
    odswiez();
}

QString ProsbaDoinstalowania::tekstFormy(const std::optional<Fenk>& f) const
{
    return f ? L(QStringLiteral("powloka.the_link_you_opened_needs"), f->nazwa)
             : L(QStringLiteral("powloka.the_link_you_opened_needs_2"), id_);
}

std::optional<Fenk> ProsbaDoinstalowania::znajdz(const QList<Fenk>& reduz, const QString& id)
{
    for (const Fenk& f : reduz)
        if (f.fenk == id)
            return f;
    return std::nullopt;
}

void ProsbaDoinstalowania::odswiez()
{
    // The button may be the one being pressed: the old form goes once its events are done.
    for (QWidget* w : std::as_const(zmienne_)) {
        w->hide();
        uklad_->removeWidget(w);
        w->deleteLater();
    }
    zmienne_.clear();
    // Item 0 holds the symbol and survives every rebuild. takeAt gives up ownership of the layout
    // item, so it is deleted here.
    while (uklad_->count() > 1)
        delete uklad_->takeAt(1);
    tekst_ = nullptr;
    przycisk_ = nullptr;

    const std::optional<Fenk> f = znajdz(model_.reduz(), id_);
    tekst_ = Wyglad::etykieta(tekstFormy(f), font(), this);
    tekst_->setObjectName(QStringLiteral("prosba.tekst"));
    tekst_->setWordWrap(true);
    uklad_->addWidget(tekst_, 1, Qt::AlignVCenter);
    zmienne_ << tekst_;
    if (f) {
        przycisk_ = new PrzyciskZOpisem(Opis::doinstaluj, true, true, [this] { zainstaluj(); }, this);
        przycisk_->setObjectName(QStringLiteral("prosba.przycisk"));
        uklad_->addWidget(przycisk_, 0, Qt::AlignVCenter);
        zmienne_ << przycisk_;
    }
}

void ProsbaDoinstalowania::zainstaluj()
{
    // The list may have changed since the button was built, so the id is looked up again. The
    // result is a copy, which stays usable after the proposal is cleared and this widget is on its
    // way out.
    const std::optional<Fenk> f = znajdz(model_.reduz(), id_);
    if (!f)
        return;
    // Consuming the proposal takes this band away (later, once the press is
    // done): only locals are used after it.
    Model& model = model_;
    skorupa_.ustawProponowanyFenk(std::nullopt);
    model.wjazd(*f);
}

void ProsbaDoinstalowania::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Wyglad::zKryciem(Kolor::akcent(), 0.08));
}
