#pragma once

#include <QString>
#include <stdexcept>

namespace hunde {

// Every failure the program reports to the user travels as this exception; its message is shown as it stands.
class Failure final : public std::runtime_error {
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace hunde
