// frame_list_combo.hpp - the frame list: a combo box of frame numbers that
// takes a whole video's numbers, and gives them up, in one step.
#pragma once

#include <wx/combobox.h>

class FrameListCombo : public wxComboBox {
public:
    using wxComboBox::wxComboBox;

    // Replaces the entries with "1" to "count" (none for count <= 0).
    void SetFrameNumbers(int count);

protected:
    // Empties the list in one step, however long it is.
    void DoClear() override;
};
