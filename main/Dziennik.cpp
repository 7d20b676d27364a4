#include "Dziennik.h"

#include "Kolor.h"
#include "Wyglad.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {
// An empty log still shows one line.
QString naEkran(const QString& t) { return t.isEmpty() ? QStringLiteral(" ") : t; }
} // namespace

Dziennik::Dziennik(const QString& tekst, QWidget* rodzic) : QWidget(rodzic), tekst_(tekst)
{
    setObjectName(QStringLiteral("dziennik"));
    setMinimumHeight(120);
    setMaximumHeight(220);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(1, 1, 1, 1);   // inside the outline
    widok_ = new QPlainTextEdit(this);
    widok_->setReadOnly(true);
    widok_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    widok_->setFrameShape(QFrame::NoFrame);
    widok_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    widok_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widok_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    widok_->setFont(Wyglad::mono(11));
    widok_->document()->setDocumentMargin(9);   // with the 1 of the outline: 10
    widok_->viewport()->setAutoFillBackground(false);
    widok_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    widok_->setPlainText(naEkran(tekst_));
    // A log only grows: no edit of it is ever undone.
    widok_->document()->setUndoRedoEnabled(false);
    uklad->addWidget(widok_);
}

void Dziennik::ustawTekst(const QString& tekst)
{
    wydanie_.reset();
    pokaz(tekst);
}

void Dziennik::ustawTekst(const QString& tekst, quint64 wydanie)
{
    if (wydanie_ == wydanie && !tekst_.isEmpty() && tekst.size() >= tekst_.size()) {
        if (tekst.size() > tekst_.size())
            dopisz(QStringView(tekst).sliced(tekst_.size()));
        return;
    }
    wydanie_ = wydanie;
    pokaz(tekst);
}

void Dziennik::pokaz(const QString& tekst)
{
    if (tekst == tekst_)
        return;
    if (!tekst_.isEmpty() && tekst.size() > tekst_.size() && tekst.startsWith(tekst_)) {
        // Only more was written: the tail is appended.
        dopisz(QStringView(tekst).sliced(tekst_.size()));
        return;
    }
    tekst_ = tekst;
    widok_->setPlainText(naEkran(tekst_));
    przewinNaKoniec();
}

void Dziennik::dopisz(QStringView dalej)
{
    tekst_ += dalej;
    QTextCursor k(widok_->document());
    k.movePosition(QTextCursor::End);
    k.insertText(dalej.toString());
    przewinNaKoniec();
}

void Dziennik::przewinNaKoniec()
{
    QScrollBar* pasek = widok_->verticalScrollBar();
    pasek->setValue(pasek->maximum());
}

void Dziennik::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor tlo = Wyglad::tloTekstu();
    Wyglad::rysujPudelko(p, QRectF(rect()), 10, &tlo, Kolor::obrys());
}
