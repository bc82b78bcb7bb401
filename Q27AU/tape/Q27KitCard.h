#pragma once
#include <QByteArray>
#include <QString>

#include <array>

namespace q27 {

class Q27Model;

// The kit card of a take folder ("kit.q27kit"): the current bank's letter, its name and the sample
// names of its sixteen pads in pad order, "" for a pad without a sample.
struct Q27KitCard {
    QString bank;
    QString kit;
    std::array<QString, 16> pads;

    static Q27KitCard fromModel(const Q27Model& model);
    // Compact JSON with the keys in the order bank, kit, pads.
    QByteArray json() const;
};

} // namespace q27
