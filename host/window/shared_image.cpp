/*
 * Shows a picture through two shared memory images that the X server reads directly. The caller
 * draws into what pixels returns and calls send, which queues the parts and passes the turn to the
 * other image. Each image stays marked as unread until note_event sees the server's completion
 * event for it, or until wait_until_shown has made a round trip. If the image whose turn it is
 * remains unread, pixels waits, so the window system's events should reach note_event to avoid
 * that wait.
 */
#include "host/window/shared_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>

#include "host/window/x11_symbols.h"

namespace host {

// The libX11 and libXext calls, taken from the copies SDL loaded, and two images with their
// segments, drawn into and sent by turns: one can be drawn into while the server has yet to say
// that it has read the other.
struct SharedImage::Link {
    using Sync = int (*)(Display*, Bool);
    using Flush = int (*)(Display*);
    using GetWindowAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using QueryExtension = Bool (*)(Display*);
    using GetEventBase = int (*)(Display*);
    using CreateImage = XImage* (*)(Display*, Visual*, unsigned, int, char*, XShmSegmentInfo*,
                                    unsigned, unsigned);
    using Attach = Bool (*)(Display*, XShmSegmentInfo*);
    using Detach = Bool (*)(Display*, XShmSegmentInfo*);
    using PutImage = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                              unsigned, Bool);

    void* x11 = nullptr;
    void* xext = nullptr;
    Sync sync = nullptr;
    Flush flush = nullptr;
    GetWindowAttributes get_window_attributes = nullptr;
    SetErrorHandler set_error_handler = nullptr;
    XCreateGcCall create_gc = nullptr;
    XFreeGcCall free_gc = nullptr;
    QueryExtension query_extension = nullptr;
    GetEventBase get_event_base = nullptr;
    CreateImage create_image = nullptr;
    Attach attach = nullptr;
    Detach detach = nullptr;
    PutImage put_image = nullptr;

    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    // No event type is negative, so nothing matches until open has set the real number.
    int completion_event = -1;
    struct Buffer {
        // Zeroed, so that a null shmaddr tells the destructor that nothing was mapped.
        XShmSegmentInfo segment{};
        bool attached = false;
        XImage* image = nullptr;
        // The request that sent the image last, until the server says it has read it.
        unsigned long sent_serial = 0;
        bool sent_unread = false;
    };
    std::array<Buffer, 2> buffers;
    std::size_t current = 0;  // the one drawn into next

    // Stops at the first call that cannot be found; handles opened by then stay in the members for
    // the destructor to close.
    bool take_calls() {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_NOLOAD);
        return x11 != nullptr && xext != nullptr && take_symbol(x11, "XSync", &sync) &&
               take_symbol(x11, "XFlush", &flush) &&
               take_symbol(x11, "XGetWindowAttributes", &get_window_attributes) &&
               take_symbol(x11, "XSetErrorHandler", &set_error_handler) &&
               take_symbol(x11, "XCreateGC", &create_gc) && take_symbol(x11, "XFreeGC", &free_gc) &&
               take_symbol(xext, "XShmQueryExtension", &query_extension) &&
               take_symbol(xext, "XShmGetEventBase", &get_event_base) &&
               take_symbol(xext, "XShmCreateImage", &create_image) &&
               take_symbol(xext, "XShmAttach", &attach) &&
               take_symbol(xext, "XShmDetach", &detach) &&
               take_symbol(xext, "XShmPutImage", &put_image);
    }
    bool make_image(Buffer& buffer, int width, int height);

    // Also cleans up after an open that failed halfway, which is why each resource is tested
    // before it is released. The libraries are closed last, since every X call made here points
    // into them.
    ~Link() {
        for (Buffer& buffer : buffers) {
            if (buffer.attached) {
                detach(display, &buffer.segment);
                // Detaching only queues a request. The sync makes the server work through it, and
                // through any image sent earlier, before the memory is unmapped.
                sync(display, False);
            }
            if (buffer.segment.shmaddr != nullptr) {
                shmdt(buffer.segment.shmaddr);
            }
            if (buffer.image != nullptr) {
                buffer.image->data = nullptr;  // the segment's, gone above
                buffer.image->f.destroy_image(buffer.image);
            }
        }
        if (gc != nullptr) {
            free_gc(display, gc);
        }
        if (xext != nullptr) {
            dlclose(xext);
        }
        if (x11 != nullptr) {
            dlclose(x11);
        }
    }
};

namespace {

// Set while the server is asked to attach the segment: a server that cannot reach it (on another
// host) answers with an error, which is noted here instead of ending the program.
bool attach_failed = false;

// Xlib takes a plain function as its handler, so the result has to travel through a variable
// outside any object.
int note_attach_error(Display* /*display*/, XErrorEvent* /*error*/) {
    attach_failed = true;
    return 0;
}

}  // namespace

// Creates the image, then a segment of the size it asks for, then has the server attach that
// segment. On failure the buffer is left half filled, and the destructor of Link releases what it
// holds.
bool SharedImage::Link::make_image(Buffer& buffer, int width, int height) {
    XShmSegmentInfo& segment = buffer.segment;
    XImage*& image = buffer.image;
    XWindowAttributes attributes{};
    // Pixels are written as plain 32-bit values, so the visual's colour masks must match them
    // exactly; nothing here converts colours.
    if (get_window_attributes(display, window, &attributes) == 0 || attributes.visual == nullptr ||
        attributes.visual->red_mask != 0xFF0000 || attributes.visual->green_mask != 0xFF00 ||
        attributes.visual->blue_mask != 0xFF) {
        return false;
    }
    // Created without pixel memory, because the length of a line is known only once Xlib has laid
    // out the image.
    image = create_image(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                         ZPixmap, nullptr, &segment, static_cast<unsigned>(width),
                         static_cast<unsigned>(height));
    if (image == nullptr || image->bits_per_pixel != 32 || image->byte_order != LSBFirst) {
        return false;
    }
    // An image of 640 by 400 at 32 bits has lines of 2560 bytes and needs 1024000 bytes.
    const auto bytes =
        static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        return false;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    // shmat reports failure as -1, not null. shmaddr is set only after this test, so the
    // destructor never unmaps a bad address.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    image->data = segment.shmaddr;
    segment.readOnly = False;
    // Both buffers share the flag, so it is cleared before each attempt.
    attach_failed = false;
    const XErrorHandler before = set_error_handler(note_attach_error);
    buffer.attached = attach(display, &segment) != 0;
    // XShmAttach returns before the server has answered. The sync brings in a possible error while
    // the handler is still in place; restoring the old handler earlier would hand the error to
    // that one.
    sync(display, False);
    set_error_handler(before);
    buffer.attached = buffer.attached && !attach_failed;
    // Gone once both sides have let go of it, even if this process ends without doing so.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    return buffer.attached;
}

std::unique_ptr<SharedImage> SharedImage::open(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (width <= 0 || height <= 0 || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_X11) {
        return nullptr;
    }
    // From here on each early return destroys the link, which releases whatever has been taken so
    // far.
    auto link = std::make_unique<Link>();
    if (!link->take_calls()) {
        return nullptr;
    }
    link->display = info.info.x11.display;
    link->window = info.info.x11.window;
    if (link->query_extension(link->display) == 0) {
        return nullptr;
    }
    // No exposures: the image is never covered.
    XGCValues values{};
    values.graphics_exposures = False;
    link->gc = link->create_gc(link->display, link->window, GCGraphicsExposures, &values);
    if (link->gc == nullptr || !link->make_image(link->buffers[0], width, height) ||
        !link->make_image(link->buffers[1], width, height)) {
        return nullptr;
    }
    // The server assigns event numbers to extensions at run time, so the number is asked for
    // instead of being a constant.
    link->completion_event = link->get_event_base(link->display) + ShmCompletion;
    // SDL passes on raw X events only when this type is enabled; without it note_event would not
    // see the completions.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return std::unique_ptr<SharedImage>(new SharedImage(std::move(link)));
}

SharedImage::SharedImage(std::unique_ptr<Link> link) : link_(std::move(link)) {}

SharedImage::~SharedImage() = default;

int SharedImage::width() const {
    return link_->buffers[0].image->width;
}

int SharedImage::height() const {
    return link_->buffers[0].image->height;
}

// The images take turns, so the one returned holds what was last drawn into it, not the picture
// sent last. Ask again after each send, as the target then changes.
PixelTarget SharedImage::pixels() {
    if (link_->buffers[link_->current].sent_unread) {
        wait_until_shown();
    }
    XImage& image = *link_->buffers[link_->current].image;
    return PixelTarget{reinterpret_cast<std::uint32_t*>(image.data), image.width, image.height,
                       image.bytes_per_line};
}

void SharedImage::send(std::span<const SDL_Rect> areas) {
    Link& link = *link_;
    Link::Buffer& buffer = link.buffers[link.current];
    link.current ^= 1;
    // Finds the last area that has pixels: widths 10, 5 and 0 give index 1. Asking on the skipped
    // third area would bring no completion, and if all are empty no image is marked as unread.
    std::size_t last_part = areas.size();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (areas[i].w > 0 && areas[i].h > 0) {
            last_part = i;
        }
    }
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const SDL_Rect& area = areas[i];
        if (area.w <= 0 || area.h <= 0) {
            continue;
        }
        // Only the last part asks to be told: the server reads them in order.
        const bool last = i == last_part;
        if (last) {
            // Taken before the call, this is the number the put request is about to get, and the
            // completion event carries it back.
            buffer.sent_serial = NextRequest(link.display);
            buffer.sent_unread = true;
        }
        link.put_image(link.display, link.window, link.gc, buffer.image, area.x, area.y, area.x,
                       area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h),
                       last ? True : False);
    }
    // Without the flush the requests could stay in Xlib's buffer until some later call sends them.
    link.flush(link.display);
}

bool SharedImage::note_event(const SDL_Event& event) {
    const XEvent* x_event = x11_event_of(event);
    if (x_event == nullptr || x_event->type != link_->completion_event) {
        return false;
    }
    // An answer to an earlier sending (one waited for) says nothing about the last.
    const auto& completion = reinterpret_cast<const XShmCompletionEvent&>(*x_event);
    for (Link::Buffer& buffer : link_->buffers) {
        // The segment tells the two images apart and the number tells sendings apart: if an image
        // went out as request 120 and again as 180, the completion of 120 leaves it unread.
        if (completion.shmseg == buffer.segment.shmseg && completion.serial >= buffer.sent_serial) {
            buffer.sent_unread = false;
        }
    }
    return true;
}

void SharedImage::wait_until_shown() {
    // Returns once the server has processed every request, so both images have been read. False
    // keeps the queued events, so completions for these sendings can still arrive afterwards.
    link_->sync(link_->display, False);
    for (Link::Buffer& buffer : link_->buffers) {
        buffer.sent_unread = false;
    }
}

}  // namespace host
