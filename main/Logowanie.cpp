#include "Logowanie.h"

#include "Model.h"
#include "Napisy.h"
#include "ProfilWeb.h"
#include "Smak.h"
#include "ZT.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(logLogowania, "pl.reduz.Reduz.logowanie")

namespace {

QString listaCiastek(const QList<QNetworkCookie>& ciastka)
{
    // Names and domains only, never values.
    QStringList l;
    for (const auto& c : ciastka)
        l << QString::fromUtf8(c.name()) + u'@' + c.domain();
    return l.join(u',');
}

QPointer<QWebEngineView>& rozgrzany()
{
    static QPointer<QWebEngineView> w;
    return w;
}

} // namespace

Logowanie::Koordynator::Koordynator(Swiat swiat) : swiat_(std::move(swiat)) {}

Logowanie::Koordynator::~Koordynator()
{
    *zyje_ = false;
    if (zegar_)
        zegar_();
}

bool Logowanie::Koordynator::naBramce() const
{
    if (!widokZapisany_)
        return false;
    const QUrl u = swiat_.adresStrony ? swiat_.adresStrony() : QUrl();
    return !swiat_.hostBramki.isEmpty() && u.host() == swiat_.hostBramki;
}

void Logowanie::Koordynator::ciastkaZmienione()
{
    sprawdz();
}

void Logowanie::Koordynator::stronaGotowa(const QUrl& adres)
{
    qCInfo(logLogowania, "didFinish host=%s gotowe=%s",
           qPrintable(adres.host().isEmpty() ? QStringLiteral("-") : adres.host()), gotowe_ ? "true" : "false");
    if (gotowe_)
        return;
    if (adres.isEmpty() || adres.host().isEmpty() || swiat_.hostBramki.isEmpty())
        return;
    if (adres.host() != swiat_.hostBramki)
        return;   // the access service's own pages are only waited through
    widokZapisany_ = true;
    proby_ = 0;
    uzbrojZegar();
    sprawdz();
}

void Logowanie::Koordynator::sprawdz()
{
    if (gotowe_ || swiat_.hostBramki.isEmpty() || !swiat_.ciastka)
        return;
    std::weak_ptr<bool> zyje = zyje_;
    swiat_.ciastka([this, zyje](QList<QNetworkCookie> ciastka) {
        const auto z = zyje.lock();
        if (!z || !*z || gotowe_)
            return;
        qCInfo(logLogowania, "ciastka n=%ld: %s", long(ciastka.size()), qPrintable(listaCiastek(ciastka)));
        const bool tu = naBramce();
        auto [krok, proby] = ZT::krokLogowania(ciastka, swiat_.hostBramki, tu, proby_);
        proby_ = proby;
        switch (krok.rodzaj) {
        case ZT::KrokLogowania::Rodzaj::zalogowano:
            gotowe_ = true;
            if (zegar_) {
                zegar_();
                zegar_ = nullptr;
            }
            // The call may end the view and this coordinator with it.
            if (auto z = swiat_.zalogowano)
                z(krok.token);
            return;
        case ZT::KrokLogowania::Rodzaj::blad:
            if (zegar_) {
                zegar_();
                zegar_ = nullptr;
            }
            pokazBlad();
            return;
        case ZT::KrokLogowania::Rodzaj::czekaj:
            if (naBramce() && swiat_.zaplanuj) {
                std::weak_ptr<bool> zyje2 = zyje_;
                swiat_.zaplanuj(ZT::odstepOdczytuCiastka, [this, zyje2] {
                    const auto z2 = zyje2.lock();
                    if (!z2 || !*z2 || gotowe_ || swiat_.hostBramki.isEmpty())
                        return;
                    sprawdz();
                });
            }
            return;
        }
    });
}

void Logowanie::Koordynator::uzbrojZegar()
{
    if (zegar_ || !swiat_.zaplanuj)
        return;
    std::weak_ptr<bool> zyje = zyje_;
    zegar_ = swiat_.zaplanuj(ZT::limitLogowania, [this, zyje] {
        const auto z = zyje.lock();
        if (!z || !*z || gotowe_)
            return;
        qCCritical(logLogowania, "limit logowania: brak ciasteczka sesji po %f s, prob=%ld",
                   double(std::chrono::duration<double>(ZT::limitLogowania).count()), long(proby_));
        pokazBlad();
    });
}

void Logowanie::Koordynator::pokazBlad()
{
    // The failure stage removes the view, and this coordinator with it: nothing
    // may touch the coordinator after the call.
    if (auto b = swiat_.blad)
        b();
}

Logowanie::Logowanie(Model& model, QWidget* rodzic) : QWidget(rodzic)
{
    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    QWebEngineProfile* profil = ProfilWeb::wspolny();
    if (rozgrzany()) {
        // The view warmed while the developer-tools check ran.
        widok_ = rozgrzany().data();
        rozgrzany() = nullptr;
        widok_->setParent(this);
        widok_->show();
    } else {
        widok_ = new QWebEngineView(this);
        widok_->setPage(new QWebEnginePage(profil, widok_));
    }
    uklad->addWidget(widok_);

    QPointer<QWebEngineView> w = widok_;
    QPointer<Model> m = &model;
    Koordynator::Swiat swiat;
    swiat.hostBramki = BRAMKA().host();
    swiat.ciastka = [this](std::function<void(QList<QNetworkCookie>)> gotowe) {
        auto zadanie = [](std::function<void(QList<QNetworkCookie>)> g) -> QCoro::Task<void> {
            g(co_await ProfilWeb::wszystkieCiastka());
        };
        zadanie(std::move(gotowe));
    };
    swiat.adresStrony = [w] { return w ? w->url() : QUrl(); };
    swiat.zaplanuj = [this](std::chrono::milliseconds za, std::function<void()> co) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        QObject::connect(t, &QTimer::timeout, t, [t, co] {
            co();
            t->deleteLater();
        });
        t->start(za);
        QPointer<QTimer> p = t;
        return std::function<void()>([p] {
            if (p) {
                p->stop();
                p->deleteLater();
            }
        });
    };
    swiat.zalogowano = [m](const QString& token) {
        if (m)
            m->zalogowano(token);
    };
    swiat.blad = [m] {
        if (m)
            m->ustawEtap(Etap::blad(L(QStringLiteral("reduz.the_server_signed_you_in"))));
    };
    koordynator_ = std::make_unique<Koordynator>(std::move(swiat));

    connect(&ProfilWeb::lustro(), &ProfilWeb::Lustro::zmiana, koordynator_.get(),
            &Koordynator::ciastkaZmienione);
    // Failed loads are not reported: the web engine shows them, and the view
    // keeps waiting without a limit.
    connect(widok_->page(), &QWebEnginePage::loadingChanged, koordynator_.get(),
            [this](const QWebEngineLoadingInfo& i) {
                if (stronaSkonczona(i.status(), i.errorDomain(), i.isErrorPage()))
                    koordynator_->stronaGotowa(widok_->url());
            });

    // No page of the shared profile loads before its cookie mirror is ready
    // (at once when it is).
    auto zaladuj = [](QPointer<QWebEngineView> w, QUrl adres) -> QCoro::Task<void> {
        co_await ProfilWeb::gotowy();
        if (w)
            w->load(adres);
    };
    zaladuj(widok_, BRAMKA().resolved(QUrl(QStringLiteral("moje-fenki"))));
}

Logowanie::~Logowanie() = default;

void Logowanie::rozgrzej(QWidget* okno)
{
    if (!okno || rozgrzany())
        return;
    // The engine starts with the shared profile (and the cookie mirror's read
    // with it).
    QWebEngineProfile* profil = ProfilWeb::wspolny();
    auto* w = new QWebEngineView(okno);
    w->setPage(new QWebEnginePage(profil, w));
    w->hide();
    // Asking for the history makes the page set up its web contents now
    // rather than at its first load; no page loads. The window takes on the
    // web view's way of drawing here, before it is first drawn, and not once
    // more when the sign-in view appears.
    w->page()->history()->count();
    rozgrzany() = w;
}

bool Logowanie::stronaSkonczona(QWebEngineLoadingInfo::LoadStatus stan, QWebEngineLoadingInfo::ErrorDomain domena,
                                bool stronaBledu)
{
    if (stronaBledu)
        return false;
    if (stan == QWebEngineLoadingInfo::LoadSucceededStatus)
        return true;
    return stan == QWebEngineLoadingInfo::LoadFailedStatus && domena == QWebEngineLoadingInfo::HttpStatusCodeDomain;
}
