// frame_list_combo.hpp - the frame list: a combo box of frame numbers that
// takes a whole video's rows, and gives them up, in one step.
#pragma once

#include <wx/combobox.h>

class FrameListCombo : public wxComboBox {
public:
    using wxComboBox::wxComboBox;

    // Replaces the entries with the rows of a source of count frames
    // (FrameListNumbers: "1" to "count" for an ordinary one; none for count <= 0).
    void SetFrameNumbers(int count);

protected:
    // Empties the list in one step, however long it is.
    void DoClear() override;
};
