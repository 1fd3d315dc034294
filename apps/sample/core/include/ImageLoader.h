// Frame sources: numbered frames from chosen image files, from the image
// files of a folder tree, or from a video file, each served as a new image.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "TxImages.h"

class wxWindow;

class ImageLoader {
public:
    virtual ~ImageLoader() = default;
    // Asks the user what to open (through the prompt); true when chosen.
    virtual bool Choose(wxWindow* parent) = 0;
    // true when at least one frame is available.
    virtual bool Open() = 0;
    virtual int GetCount() = 0;
    // A new image owned by the caller, or null; index in 0..GetCount() - 1.
    virtual TxImage* LoadFrame(int index) = 0;
    // The frame's name for the status bar.
    virtual wxString GetName(int index);
};

class ImageFileLoader : public ImageLoader {
public:
    explicit ImageFileLoader(const wxArrayString& files = wxArrayString());

    // "All supported Files|<patterns>|<name> Files (<filter>)|<filter>|...|All files (*.*)|*.*"
    static wxString GetFilterString();

    bool Choose(wxWindow* parent) override;
    bool Open() override;
    int GetCount() override;
    TxImage* LoadFrame(int index) override;
    wxString GetName(int index) override;

    wxArrayString files;
};

class ImageDirectoryLoader : public ImageLoader {
public:
    explicit ImageDirectoryLoader(const wxString& directory = wxString());

    // The readable formats' file filters joined with ";".
    static wxString GetFilePatterns();

    bool Choose(wxWindow* parent) override;
    // Every file of the folder tree whose name ends as a readable format's
    // filter asks (without regard to case), sorted, once each; folder links
    // are not followed.
    bool Open() override;
    int GetCount() override;
    TxImage* LoadFrame(int index) override;
    wxString GetName(int index) override;

    wxString directory;
    wxArrayString files;
};

class VideoLoader : public ImageLoader {
public:
    explicit VideoLoader(const wxString& path = wxString());
    ~VideoLoader() override;

    bool Choose(wxWindow* parent) override;
    bool Open() override;
    int GetCount() override;
    TxImage* LoadFrame(int index) override;
    // The video's path, for every frame.
    wxString GetName(int index) override;

    wxString path;

private:
    struct Reader;
    std::unique_ptr<Reader> reader;
};
