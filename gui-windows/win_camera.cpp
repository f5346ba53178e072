// Camera faces through DirectShow (see win_camera.h).
//
// Ownership: the capture record owns every COM object of its graph, one
// reference to each device's moniker, and the frame callback with its
// buffer. Stopping always goes in one order: the graph stops, the
// callback is detached from the grabber, and only then are the callback and
// its buffer freed, so the streaming thread never writes into freed memory.
#include "gui-windows/win_camera.h"
#include <dshow.h>
#include <qedit.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "gui-windows/camera_rules.h"
#include "gui-windows/edit_text.h"
#include "gui-windows/win_backend.h"
#include "gui-windows/window_slots.h"
#include "runtime/console_output.h"
#include "runtime/errors.h"
#include "view/camera_facts.h"

namespace tev::gui_windows {

namespace {

// The identifiers used here, defined locally: the import library that
// holds them is not linked, and the toolchain's headers lack some.
constexpr GUID CLSID_SYSTEM_DEVICE_ENUM = {0x62BE5D10, 0x60EB, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID CLSID_VIDEO_INPUT_CATEGORY = {0x860BB310, 0x5D01, 0x11d0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID CLSID_CAPTURE_GRAPH_BUILDER2 = {0xBF87B6E1, 0x8C27, 0x11d0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
constexpr GUID CLSID_FILTER_GRAPH = {0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID CLSID_SAMPLE_GRABBER = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
constexpr GUID MEDIATYPE_VIDEO = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID MEDIATYPE_INTERLEAVED = {0x73766169, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID MEDIASUBTYPE_RGB32_ = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID FORMAT_VIDEO_INFO = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID PIN_CATEGORY_PREVIEW_ = {0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID IID_CREATE_DEV_ENUM = {0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID IID_PROPERTY_BAG = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
constexpr GUID IID_CAPTURE_GRAPH_BUILDER2 = {0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
constexpr GUID IID_GRAPH_BUILDER = {0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_BASE_FILTER = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_SAMPLE_GRABBER = {0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
constexpr GUID IID_SAMPLE_GRABBER_CB = {0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
constexpr GUID IID_MEDIA_CONTROL = {0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_VIDEO_WINDOW = {0x56A868B4, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_UNKNOWN_ = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Posted by BufferCB from the streaming thread and handled by camera_window_proc on the GUI
// thread, which then calls frame_ready; posting, rather than calling, keeps all face updates on
// the GUI thread.
constexpr UINT WM_FRAME_READY = WM_USER + 1;
constexpr HRESULT NO_PREVIEW_PIN = 0x4027E;  // VFW_S_NOPREVIEWPIN: a success

// Raised by the constructors and lowered by the destructors of records and callbacks, so after
// every camera window is gone both counts read by camera_counts return to zero.
CameraCounts counts;

// Nulls the pointer after releasing it, so a second call on the same member, as detach followed by
// the destructor can make, does nothing.
template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// ------------------------------------------------------------------ the frame callback

// Called by DirectShow on its streaming thread with every sample. It is
// owned by the capture record, which detaches it before freeing it, so it
// counts no references.
class FrameCallback final : public ISampleGrabberCB {
public:
    // The buffer is sized once, from frame_bytes of the connected stream's width and height in
    // select_device, and zero filled until the first copy.
    FrameCallback(HWND window, int32_t width, int32_t height, size_t bytes)
        : window_(window), width_(width), height_(height), buffer_(bytes, 0) {
        ++counts.callbacks;
    }
    ~FrameCallback() { --counts.callbacks; }
    FrameCallback(const FrameCallback&) = delete;
    FrameCallback& operator=(const FrameCallback&) = delete;

    // Answers only the grabber-callback interface and IUnknown; for any other it nulls *out and
    // returns E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualGUID(iid, IID_SAMPLE_GRABBER_CB) || IsEqualGUID(iid, IID_UNKNOWN_)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed nonzero results: the record alone decides this object's lifetime, so no caller's
    // Release ever reaches zero or deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Unused, because select_device registers the callback with mode 1, which has DirectShow call
    // BufferCB instead.
    STDMETHODIMP SampleCB(double, IMediaSample*) override { return S_OK; }
    // Only a requested frame is copied; every other sample is dropped.
    STDMETHODIMP BufferCB(double, BYTE* data, long length) override {
        // A null or empty sample, and any sample arriving while the slot refuses begin_copy, is
        // dropped without touching the buffer.
        if (!data || length <= 0 || !slot_.begin_copy()) return S_OK;
        // A sample longer than the buffer is cut to the buffer's size; a shorter one leaves the
        // tail of the earlier frame in place.
        std::memcpy(buffer_.data(), data, std::min(size_t(length), buffer_.size()));
        slot_.end_copy();
        // Posted only after end_copy, so the GUI thread's frame_ready finds the copy finished.
        PostMessageW(window_, WM_FRAME_READY, 0, 0);
        return S_OK;
    }

    // The slot and the buffer are the only state shared with the GUI thread; the pixels are read
    // there only after the slot reports the frame ready.
    FrameSlot& slot() { return slot_; }
    const uint8_t* pixels() const { return buffer_.data(); }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    HWND window_;
    int32_t width_, height_;
    FrameSlot slot_;
    std::vector<uint8_t> buffer_;
};

// ------------------------------------------------------------------ the capture record

struct CameraRecord {
    // Each COM pointer stays null until build_graph or select_device fills it, and detach releases
    // and nulls it again.
    ICaptureGraphBuilder2* builder = nullptr;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* source = nullptr;
    IBaseFilter* grabber_filter = nullptr;
    ISampleGrabber* grabber = nullptr;
    FrameCallback* callback = nullptr;
    IVideoWindow* video = nullptr;
    // Each entry owns one reference from the enumerator; the list survives detach, so a later
    // selection picks by index without enumerating again.
    std::vector<IMoniker*> devices;  // every device, in enumeration order
    // Set by select_device through stream_ratio before place first uses it to fit the preview.
    double ratio = 0;                // this camera's stream, width / height

    CameraRecord() { ++counts.records; }
    // detach runs first, stopping the graph and freeing the callback, before the device monikers
    // are released.
    ~CameraRecord() {
        detach();
        for (IMoniker*& m : devices) release(m);
        --counts.records;
    }
    CameraRecord(const CameraRecord&) = delete;
    CameraRecord& operator=(const CameraRecord&) = delete;

    // Obtains the media control afresh on each call and releases it at once; with no graph, or a
    // failed query, nothing starts.
    void run() {
        IMediaControl* control = nullptr;
        if (graph && SUCCEEDED(graph->QueryInterface(IID_MEDIA_CONTROL, reinterpret_cast<void**>(&control)))) {
            control->Run();
            control->Release();
        }
    }

    // Stops the preview and releases the graph; the device list stays.
    void detach() {
        // The video window is hidden and given no owner before its release, so it no longer sits
        // in the face's window.
        if (video) {
            video->put_Visible(OAFALSE);
            video->put_Owner(0);
            release(video);
        }
        // The graph is stopped before the callback is unhooked, so no new sample is delivered to
        // it.
        IMediaControl* control = nullptr;
        if (graph && SUCCEEDED(graph->QueryInterface(IID_MEDIA_CONTROL, reinterpret_cast<void**>(&control)))) {
            control->Stop();
            control->Release();
        }
        // Unhooked after Stop and before delete: this order is what keeps the streaming thread
        // from writing into a freed buffer.
        if (grabber) grabber->SetCallback(nullptr, 1);
        delete callback;
        callback = nullptr;
        // The graph is released last, after the builder and filters that were added to it.
        release(builder);
        release(grabber);
        release(grabber_filter);
        release(source);
        release(graph);
    }
};

// Null when camera_set_up stored no record for this window, or after release_camera has cleared
// the slot.
CameraRecord* record_of(HWND w) { return reinterpret_cast<CameraRecord*>(GetWindowLongPtrW(w, slot_offset(Slot::camera))); }

// Does nothing before select_device has a video window; called once a device is selected and again
// on every WM_SIZE.
void place(HWND w, CameraRecord* r) {
    if (!r->video) return;
    RECT rc{};
    GetClientRect(w, &rc);
    PreviewRect p = place_preview(rc.right - rc.left, rc.bottom - rc.top, r->ratio);
    r->video->SetWindowPosition(p.x, p.y, p.width, p.height);
}

// ------------------------------------------------------------------ devices

std::u16string friendly_name(IMoniker* device) {
    // Stays empty when the property bag cannot be bound, or when FriendlyName is not a non-null
    // BSTR; its length comes from SysStringLen.
    std::u16string name;
    IPropertyBag* bag = nullptr;
    if (FAILED(device->BindToStorage(nullptr, nullptr, IID_PROPERTY_BAG, reinterpret_cast<void**>(&bag)))) return name;
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal)
        name.assign(reinterpret_cast<const char16_t*>(v.bstrVal), SysStringLen(v.bstrVal));
    VariantClear(&v);
    bag->Release();
    return name;
}

// Fills the record's device list; false (the reason printed) when there is none.
bool enumerate_devices(CameraRecord* r, std::vector<std::u16string>* names) {
    ICreateDevEnum* system = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SYSTEM_DEVICE_ENUM, nullptr, CLSCTX_INPROC_SERVER, IID_CREATE_DEV_ENUM,
                                reinterpret_cast<void**>(&system)))) {
        sys_print_line({"Error Creating Device Enumerator"});
        return false;
    }
    IEnumMoniker* list = nullptr;
    // S_FALSE: the category is empty.
    if (system->CreateClassEnumerator(CLSID_VIDEO_INPUT_CATEGORY, &list, 0) == S_OK && list) {
        IMoniker* device = nullptr;
        // names and devices grow together, so entry n of the names handed to the face is device n
        // of the record.
        while (list->Next(1, &device, nullptr) == S_OK) {
            names->push_back(friendly_name(device));
            r->devices.push_back(device);
        }
        list->Release();
    }
    system->Release();
    if (r->devices.empty()) {
        sys_print_line({"No video capture hardware"});
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ the graph

void free_media_type(AM_MEDIA_TYPE& mt) {
    // Frees the format block and the pUnk reference that GetConnectedMediaType filled in, then
    // nulls both.
    if (mt.cbFormat && mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

// Failures are printed but the build goes on; render_preview then refuses a graph without a
// builder, source or grabber filter.
void build_graph(CameraRecord* r, IMoniker* device) {
    CoCreateInstance(CLSID_CAPTURE_GRAPH_BUILDER2, nullptr, CLSCTX_INPROC_SERVER, IID_CAPTURE_GRAPH_BUILDER2,
                     reinterpret_cast<void**>(&r->builder));
    CoCreateInstance(CLSID_FILTER_GRAPH, nullptr, CLSCTX_INPROC_SERVER, IID_GRAPH_BUILDER,
                     reinterpret_cast<void**>(&r->graph));
    if (!r->builder || !r->graph || FAILED(r->builder->SetFiltergraph(r->graph)))
        sys_print_line({"Cannot give graph to builder"});
    HRESULT hr = device->BindToObject(nullptr, nullptr, IID_BASE_FILTER, reinterpret_cast<void**>(&r->source));
    if (SUCCEEDED(hr) && r->graph) hr = r->graph->AddFilter(r->source, L"Video Capture");
    if (FAILED(hr) || !r->graph) {
        sys_print_line({"Error ", PrintItem::hex32(uint32_t(hr)), ": Cannot add videocap to filtergraph"});
        // Without the source in the graph, render_preview returns false and the device is reported
        // as unable to preview.
        release(r->source);
    }
    if (SUCCEEDED(CoCreateInstance(CLSID_SAMPLE_GRABBER, nullptr, CLSCTX_INPROC_SERVER, IID_BASE_FILTER,
                                   reinterpret_cast<void**>(&r->grabber_filter))) &&
        SUCCEEDED(r->grabber_filter->QueryInterface(IID_SAMPLE_GRABBER, reinterpret_cast<void**>(&r->grabber)))) {
        // Only the major type, subtype and format type are set, asking the grabber for 32-bit RGB
        // frames described by a VIDEOINFOHEADER.
        AM_MEDIA_TYPE mt{};
        mt.majortype = MEDIATYPE_VIDEO;
        mt.subtype = MEDIASUBTYPE_RGB32_;
        mt.formattype = FORMAT_VIDEO_INFO;
        r->grabber->SetMediaType(&mt);
        if (r->graph) r->graph->AddFilter(r->grabber_filter, L"Sample Grabber");
    }
}

bool render_preview(CameraRecord* r) {
    if (!r->builder || !r->source || !r->grabber_filter) return false;
    // An interleaved stream is tried first, then plain video; NO_PREVIEW_PIN also counts as a
    // built preview.
    HRESULT hr = r->builder->RenderStream(&PIN_CATEGORY_PREVIEW_, &MEDIATYPE_INTERLEAVED, r->source, r->grabber_filter,
                                          nullptr);
    if (FAILED(hr))
        hr = r->builder->RenderStream(&PIN_CATEGORY_PREVIEW_, &MEDIATYPE_VIDEO, r->source, r->grabber_filter, nullptr);
    return SUCCEEDED(hr) || hr == NO_PREVIEW_PIN;
}

// Builds the graph of device `index` (checked) and starts its preview; the
// previous device's graph is released first. False when it cannot preview.
bool select_device(HWND w, CameraRecord* r, int64_t index) {
    // The index is checked before detach tears down the current graph.
    check_device_index(index, r->devices.size());
    // The previous graph, callback and video window go first, so only one graph per record is ever
    // live.
    r->detach();
    build_graph(r, r->devices[size_t(index)]);
    if (!render_preview(r)) {
        sys_print_line({"This device cannot preview!"});
        r->detach();
        return false;
    }
    AM_MEDIA_TYPE mt{};
    int32_t width = 0, height = 0;
    // Width and height stay 0 unless the connected type carries a full VIDEOINFOHEADER; a zero
    // frame_bytes result refuses the device.
    if (r->grabber && SUCCEEDED(r->grabber->GetConnectedMediaType(&mt))) {
        if (IsEqualGUID(mt.formattype, FORMAT_VIDEO_INFO) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
            width = vih->bmiHeader.biWidth;
            height = vih->bmiHeader.biHeight;
        }
        free_media_type(mt);
    }
    size_t bytes = frame_bytes(width, height);
    if (!bytes) {
        sys_print_line({"This device cannot preview!"});
        r->detach();
        return false;
    }
    // The callback exists only once the frame size is known; SetBufferSamples(FALSE) keeps no copy
    // in the grabber, and mode 1 selects BufferCB.
    r->callback = new FrameCallback(w, width, height, bytes);
    r->grabber->SetBufferSamples(FALSE);
    r->grabber->SetCallback(r->callback, 1);
    // On failure detach unhooks and deletes the callback just registered, in the same safe order.
    if (FAILED(r->graph->QueryInterface(IID_VIDEO_WINDOW, reinterpret_cast<void**>(&r->video)))) {
        sys_print_line({"This graph cannot preview"});
        r->detach();
        return false;
    }
    // The ratio is set before place, which fits the preview rectangle to it.
    r->ratio = stream_ratio(width, height);
    // The video window gets its owner and child style, is placed, and only then shown, so it first
    // appears at its fitted rectangle.
    r->video->put_Owner(OAHWND(w));
    r->video->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    place(w, r);
    r->video->put_Visible(OATRUE);
    return true;
}

// Device n - 1 of an integer `selected` n, run; its ratio reported.
void select_from_face(HWND w, CameraRecord* r, uint32_t face_id, const view::CameraSelection& sel) {
    // Only a device selection builds a graph; the ratio is reported to the face before run starts
    // the frames.
    if (sel.kind != view::CameraSelection::Kind::device || !select_device(w, r, sel.index)) return;
    view::camera_ratio_found(face_id, r->ratio);
    r->run();
}

// ------------------------------------------------------------------ messages

// A requested frame arrived: the face takes it as its `image` when that is none.
void frame_ready(HWND w) {
    // A message that arrives after detach or a reselection finds no callback, or a slot that is
    // not ready, and does nothing.
    CameraRecord* r = record_of(w);
    if (!r || !r->callback || r->callback->slot().state() != FrameState::ready) return;
    view::CapturedImage frame;
    uint32_t id = face_id_of_window(w);
    // Face id 0 means the window has no face; the slot is released either way, so the next
    // requested frame can be copied.
    if (id && frame_capture(r->callback->pixels(), r->callback->width(), r->callback->height(), &frame))
        view::camera_frame_arrived(id, frame);
    r->callback->slot().release();
}

// Deleting runs ~CameraRecord; zeroing the slot makes later WM_SIZE or WM_FRAME_READY messages
// find no record.
void release_camera(HWND w) {
    delete record_of(w);
    SetWindowLongPtrW(w, slot_offset(Slot::camera), 0);
}

// Waits by dispatching the messages sent to this thread: the video
// window's thread may send to its owner and wait for the answer.
void pause_dispatching_sent(uint32_t ms) {
    // Waits up to ms for a sent message; PeekMessage with PM_QS_SENDMESSAGE then dispatches
    // pending sent messages and leaves posted ones queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_SENDMESSAGE, 0);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

// Milliseconds from the performance counter: ticks times 1000 divided by ticks per second.
double now_ms() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

}  // namespace

// ------------------------------------------------------------------ entries

void camera_set_up(HWND window, const view::ViewSpec& made) {
    // The record is freed when enumeration finds nothing, leaving the window slot empty so every
    // other entry sees no camera.
    auto* r = new CameraRecord;
    std::vector<std::u16string> names;
    if (!enumerate_devices(r, &names)) {
        delete r;
        return;
    }
    // Stored before selection, so messages sent while the graph is built already find the record.
    SetWindowLongPtrW(window, slot_offset(Slot::camera), LONG_PTR(r));
    std::vector<std::u32string> found;
    // Device names go to the face as code points, keeping any lone surrogates.
    for (const std::u16string& n : names) found.push_back(utf16_code_points(n, LoneSurrogate::keep, false));
    view::camera_devices_found(made.face_id, found);
    select_from_face(window, r, made.face_id, made.camera);
}

void camera_selected_changed(HWND window, const view::ViewSpec& now) {
    CameraRecord* r = record_of(window);
    if (!r) return;
    // none only detaches; the device list stays, so a later integer can select again.
    if (now.camera.kind == view::CameraSelection::Kind::none) r->detach();
    else select_from_face(window, r, face_id_of_window(window), now.camera);
}

bool camera_grab_frame(HWND window, view::CapturedImage* out) {
    CameraRecord* r = record_of(window);
    if (!r || !r->callback) return false;
    // wait_for_frame measures time with now_ms and pauses with pause_dispatching_sent, so the
    // video window's sent messages are answered while the GUI thread waits.
    GrabClock clock{now_ms, pause_dispatching_sent};
    if (!wait_for_frame(r->callback->slot(), clock)) return false;
    // Pixels are read before the slot is released, and the slot is released even when
    // frame_capture fails.
    bool made = frame_capture(r->callback->pixels(), r->callback->width(), r->callback->height(), out);
    r->callback->slot().release();
    return made;
}

LRESULT CALLBACK camera_window_proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    // The camera record goes before the face data, stopping the graph first.
    case WM_DESTROY:
        release_camera(w);
        release_face_data(w);
        break;
    case WM_FRAME_READY: frame_ready(w); break;
    case WM_SIZE:
        if (CameraRecord* r = record_of(w)) place(w, r);
        break;
    default: break;
    }
    // Handled messages also reach DefWindowProcW; none of them is answered here alone.
    return DefWindowProcW(w, message, wp, lp);
}

// A copy of the counts at the time of the call.
CameraCounts camera_counts() { return counts; }

}  // namespace tev::gui_windows
