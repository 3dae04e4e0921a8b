/*
 * Holds the state of a dialog's controls in maps keyed by control ID, so that button handlers can
 * run without real windows. An entry appears when a control is first written to; the getters look
 * up without creating one and answer with a default for an unknown ID.
 */
#include "app/dialog/dialog_host.h"

#include <algorithm>

namespace korvane {

void DialogControls::SetItemText(int id, const std::string& text) {
    // Stored before the hook runs, so that an override which calls GetItemText sees the new text.
    m_texts[id] = text;
    OnTextChanged(id, text);
}

std::string DialogControls::GetItemText(int id) const {
    auto it = m_texts.find(id);
    return it == m_texts.end() ? std::string() : it->second;
}

void DialogControls::InsertListItem(int id, int position, const std::string& text) {
    auto& items = m_lists[id].items;
    // A position outside the list is moved to the nearest end: in a list of 3, -1 inserts at 0 and
    // 9 at 3.
    const auto at = std::clamp<size_t>(static_cast<size_t>(std::max(position, 0)), 0, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), text);
}

int DialogControls::GetListCount(int id) const {
    auto it = m_lists.find(id);
    return it == m_lists.end() ? 0 : static_cast<int>(it->second.items.size());
}

void DialogControls::SetListSelection(int id, int index) {
    // Like a combo box: an index outside the list clears the selection.
    m_lists[id].selection = (index >= 0 && index < GetListCount(id)) ? index : -1;
}

int DialogControls::GetListSelection(int id) const {
    auto it = m_lists.find(id);
    return it == m_lists.end() ? -1 : it->second.selection;
}

void DialogControls::EnableItem(int id, bool enabled) { m_enabled[id] = enabled; }

bool DialogControls::IsItemEnabled(int id) const {
    auto it = m_enabled.find(id);
    // A control is enabled until EnableItem says otherwise.
    return it == m_enabled.end() || it->second;
}

void DialogControls::EndDialog(int result) {
    // Only records the end and its result; the caller has to ask HasEnded and stop by itself.
    m_ended = true;
    m_result = result;
}

}  // namespace korvane
