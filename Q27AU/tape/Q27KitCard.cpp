/*
 * Takes a snapshot of the model's current bank as plain strings and serialises it to JSON.
 */
#include "Q27AU/tape/Q27KitCard.h"

#include "Q27AU/model/Q27Model.h"

#include <nlohmann/json.hpp>

namespace q27 {

Q27KitCard Q27KitCard::fromModel(const Q27Model& model) {
    Q27KitCard card{model.currentBankLetter(), model.currentBankName(), {}};
    const auto bank = static_cast<std::size_t>(model.currentBankIndex());
    // A negative index turns into a huge unsigned one, so this single test catches both ends; the
    // card then keeps its empty pads.
    if (bank >= model.banks().size()) return card;
    const std::vector<PadSlot*>& pads = model.banks()[bank];
    for (std::size_t i = 0; i < card.pads.size() && i < pads.size(); ++i)
        if (pads[i]->sampleURL()) card.pads[i] = pads[i]->sampleName();
    return card;
}

QByteArray Q27KitCard::json() const {
    nlohmann::ordered_json object;
    object["bank"] = bank.toStdString();
    object["kit"] = kit.toStdString();
    object["pads"] = nlohmann::ordered_json::array();
    for (const QString& pad : pads)
        object["pads"].push_back(pad.toStdString());
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return QByteArray::fromStdString(
        object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

} // namespace q27
