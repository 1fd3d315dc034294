// frame_ids.hpp - command and control ids of the main frame. A menu item, a
// toolbar tool and a button that do the same thing share one id.
#pragma once

enum FrameId {
    ID_MAIN_FRAME = 1,
    ID_LEARN = 1002,
    ID_RECOGNIZE = 1003,
    ID_EXIT = 1004,
    ID_OPTIONS = 1011,
    ID_ABOUT = 1012,
    ID_MAIN_TOOLBAR = 1013,
    ID_NAVIGATE_TOOLBAR = 1014,
    ID_TOOLS_TOOLBAR = 1015,
    ID_LEARN_BUTTON = 1016,
    ID_RECOGNIZE_BUTTON = 1017,
    ID_LIVE_RECOGNITION = 1018,
    ID_PREVIOUS = 1019,
    ID_NEXT = 1020,
    ID_PLAY = 1021,
    ID_STOP = 1022,
    ID_MARK_INVALID = 1023,
    ID_RELOAD = 1024,
    ID_PAN_TOOL = 1025,
    ID_TRANSFORM_TOOL = 1026,
    ID_SHAPE_TOOL = 1027,
    ID_ADD_TO_DATABASE = 1028,
    ID_REMOVE_FROM_DATABASE = 1029,
    ID_CLEAR_DATABASE = 1030,
    ID_ZOOM_IN = 1031,
    ID_ZOOM_OUT = 1032,
    ID_HOW_TO = 1033,
    ID_FINISH_CAPTURE = 1034,
    ID_NEXT_OR_FINISH = 1035,
    ID_FRAME_LIST = 1036,
    ID_DATABASE_LIST = 1037,
    ID_PLAYBACK_TIMER = 1043,
};

// The playback period.
inline constexpr int kPlaybackMilliseconds = 500;
