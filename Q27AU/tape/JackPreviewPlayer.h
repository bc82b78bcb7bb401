#pragma once
#include "Q27AU/tape/PreviewPlayer.h"

#include <memory>

namespace q27 {

// A preview player over JACK: a client of its own ("q27-preview", out_L and out_R joined to the
// first two physical outputs) fed through a lock-free ring by a reader thread, which reads the file
// with libsndfile and converts its rate to the server's with libsoxr. The file is another program's
// and opens through OutsideFile. Without a JACK server, or without libjack, there is no player. The
// client opens and closes on threads of its own: a server that hangs holds up neither the caller (open
// waits for it half a second at most, then gives a player that plays once the server answers) nor the
// player's end.
namespace JackPreviewPlayer {

std::unique_ptr<PreviewPlayer> open(const QString& path);

} // namespace JackPreviewPlayer

} // namespace q27
