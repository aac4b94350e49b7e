/*
 * Converts 48-bit radio addresses to and from colon-separated text; fromString() writes its result
 * only once all 17 characters have passed.
 */
#include "service/bluetoothstack.h"

BTStack::~BTStack() = default;

namespace BTAddress {

QString toString(quint64 address)
{
    QString text;
    // The highest byte comes first: shift 40 yields the first group and shift 0 the last, which
    // gets no colon.
    for (int shift = 40; shift >= 0; shift -= 8) {
        text += QStringLiteral("%1").arg((address >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        if (shift)
            text += QLatin1Char(':');
    }
    return text;
}

bool fromString(const QString& text, quint64& address)
{
    if (text.size() != 17)
        return false;
    quint64 value = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = text[i];
        if (i % 3 == 2) {
            if (c != QLatin1Char(':'))
                return false;
            continue;
        }
        const int digit = c.isDigit() ? c.unicode() - '0'
                          : (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ? c.unicode() - 'a' + 10
                          : (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ? c.unicode() - 'A' + 10
                                                                            : -1;
        // isDigit() also accepts digits of other scripts; their codes lie above 'f' and are
        // refused here.
        if (digit < 0 || c.unicode() > 'f')
            return false;
        value = (value << 4) | quint64(digit);
    }
    address = value;
    return true;
}

} // namespace BTAddress
