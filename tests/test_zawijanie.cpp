// Wrapped explanations show whole: a layout that asks a label for its height
// at the column's width, past the label's own maximum, must not cut its last
// lines off. The update card is the case that showed it: its buttons'
// explanations and its error line, left-aligned in a centred column.
#include "AktualizujGuzik.h"
#include "Aktualizacje.h"
#include "Opis.h"
#include "Powloka.h"
#include "PrzyciskZOpisem.h"
#include "Stan.h"

#include <pomoc/Pomoc.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Every visible wrapping label under `w` is as high as its text needs at the
// width it has, and inside its parent.
QString przyciete(const QWidget& w)
{
    for (QLabel* z : w.findChildren<QLabel*>()) {
        if (!z->wordWrap() || !z->isVisible())
            continue;
        if (z->height() < z->QLabel::heightForWidth(z->width()) || z->geometry().bottom() >= z->parentWidget()->height())
            return z->text();
    }
    return {};
}

const QString dlugiBlad = QStringLiteral("Move Reduz to Applications first: from Downloads it cannot update itself, "
                                         "and this line is long enough to wrap more than once.");

} // namespace

class TestZawijanie : public QObject {
    Q_OBJECT
private slots:
    // The explanation alone, left-aligned in a centred column.
    void przyciskWKolumnie_data()
    {
        QTest::addColumn<int>("opis");
        QTest::newRow("zaktualizuj") << int(Opis::zaktualizuj);
        QTest::newRow("pobierz") << int(Opis::pobierzAktualizacje);
        QTest::newRow("sprzatnij") << int(Opis::sprzatnij);
    }
    void przyciskWKolumnie()
    {
        QFETCH(int, opis);
        QWidget okno;
        auto* u = new QVBoxLayout(&okno);
        auto* kolumna = new QWidget(&okno);
        auto* uk = new QVBoxLayout(kolumna);
        auto* p = new PrzyciskZOpisem(Opis(Opis::Wartosc(opis)), {}, kolumna);
        uk->addWidget(p, 0, Qt::AlignLeft);
        u->addWidget(kolumna, 0, Qt::AlignHCenter);
        u->addStretch();
        okno.resize(900, 600);
        okno.show();
        QVERIFY(QTest::qWaitForWindowExposed(&okno));
        QTRY_COMPARE(przyciete(okno), QString());
        QVERIFY(p->zdanie()->width() <= PrzyciskZOpisem::maksSzerokoscOpisu);
    }

    // The update card: at first, and after an update ran and failed with a
    // long reason while the card was on screen.
    void kartaAktualizacji()
    {
        Skorupa s;
        s.ustawNowaWersja(OpisWersji{QStringLiteral("9.9"), 999, 0, {}, {}});
        Stan karta(QStringLiteral("arrow.down.app"), QColor(Qt::blue), QStringLiteral("Tytuł"), QStringLiteral("Opis"),
                   new AktualizujGuzik(s));
        karta.resize(1100, 700);
        karta.show();
        QVERIFY(QTest::qWaitForWindowExposed(&karta));
        QTRY_COMPARE(przyciete(karta), QString());
        s.ustawTrwaAktualizacja(true);
        QTest::qWait(50);
        s.ustawBladAktualizacji(dlugiBlad);
        s.ustawTrwaAktualizacja(false);
        QTRY_VERIFY(karta.findChild<QLabel*>() != nullptr);
        QTest::qWait(100);
        QTRY_COMPARE(przyciete(karta), QString());
    }
};

int main(int argc, char** argv)
{
    QTemporaryDir dom;
    if (!dom.isValid())
        return 1;
    pomoc::ustawDomTestu(dom.path());
    QApplication a(argc, argv);
    TestZawijanie t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_zawijanie.moc"
