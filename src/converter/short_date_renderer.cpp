#include "converter/short_date_renderer.h"

#include <cstdlib>
#include <new>

namespace linkdb2txt {

ShortDateRenderer::ShortDateRenderer(const ShortDateFormat& format) : format_(format) {
    // calloc, because memory that comes zeroed from the system is not
    // written again, and its pages cost nothing until a date lands on them.
    slots_.reset(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot))));
    if (!slots_) throw std::bad_alloc();
    char unused[kRoom];
    RenderNewDay(0, unused);  // slot 0 must not keep tag 0 (see TagOf)
}

void ShortDateRenderer::FreeSlots::operator()(Slot* slots) const noexcept { std::free(slots); }

std::size_t ShortDateRenderer::RenderNewDay(DayNumber day, char* out) {
    Slot& slot = slots_[static_cast<std::uint32_t>(day) & (kSlots - 1)];
    slot.length = static_cast<std::uint8_t>(FormatShortDate(day, format_, slot.text));
    slot.tag = TagOf(day);
    std::memcpy(out, &slot, sizeof slot);
    return slot.length;
}

}  // namespace linkdb2txt
