#pragma once
// Environment variables set or taken away for one test, put back as they
// were when the guard goes: a variable that was not there is taken away
// again, one that was there gets its old value.
#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace pomoc {

class Srodowisko {
public:
    Srodowisko() = default;
    Srodowisko(const Srodowisko&) = delete;
    Srodowisko& operator=(const Srodowisko&) = delete;
    ~Srodowisko()
    {
        for (auto i = stare.crbegin(); i != stare.crend(); ++i) {
            if (i->second)
                qputenv(i->first.constData(), *i->second);
            else
                qunsetenv(i->first.constData());
        }
    }

    void ustaw(const char* nazwa, const QByteArray& wartosc)
    {
        zapamietaj(nazwa);
        qputenv(nazwa, wartosc);
    }
    void usun(const char* nazwa)
    {
        zapamietaj(nazwa);
        qunsetenv(nazwa);
    }

private:
    void zapamietaj(const char* nazwa)
    {
        std::optional<QByteArray> bylo;
        if (qEnvironmentVariableIsSet(nazwa))
            bylo = qgetenv(nazwa);
        stare.append({QByteArray(nazwa), bylo});
    }

    QList<QPair<QByteArray, std::optional<QByteArray>>> stare;
};

} // namespace pomoc
