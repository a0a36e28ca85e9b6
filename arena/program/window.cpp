// window.cpp - SDL2 window, OpenGL context, keyboard and clock of the
// windowed arena. Built only where SDL2 is installed.
#include "window.h"

#include <SDL.h>

#include <cstdlib> // getenv: the display named in the message, Wayland's variables
#include <cstring> // strcmp of the video driver's name
#include <sstream> // the key script's words
#include <vector>  // the key script's steps

#include "driver_allocations.h" // DRIVER_ALLOCATIONS_BEGIN, _END

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static SDL_Window *window = nullptr;
static SDL_GLContext context = nullptr;

//----------------------------------------------------------------------------
// The key script
//----------------------------------------------------------------------------
// ARENA_KEYS plays keys without a person, for tests under a virtual X
// server: steps "REFRESH WORD...;" where a word +KEY holds a key from that
// refresh on, -KEY lets it go and KEY alone presses it once, keys named as
// SDL names them ("30 +Up +Space; 90 2; 200 -Up; 400 Escape").
namespace {
struct KeyStep {
    long refresh;
    char kind; // '+' hold, '-' let go, ' ' press
    SDL_Scancode key;
};
} // namespace
static std::vector<KeyStep> key_steps;
static size_t next_key_step = 0;
static long refreshes = 0;
static bool held[SDL_NUM_SCANCODES] = {};

static bool read_key_script(const char *script, std::string &error)
{
    key_steps.clear();
    next_key_step = 0;
    refreshes = 0;
    std::stringstream steps(script);
    std::string step;
    while (std::getline(steps, step, ';')) {
        std::stringstream words(step);
        long refresh = -1;
        if (!(words >> refresh)) continue; // an empty step
        for (std::string w; words >> w;) {
            const char kind = w.size() > 1 && (w[0] == '+' || w[0] == '-') ? w[0] : ' ';
            const std::string name = kind == ' ' ? w : w.substr(1);
            const SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
            if (key == SDL_SCANCODE_UNKNOWN) return error = "ARENA_KEYS: no key named " + name, false;
            key_steps.push_back({refresh, kind, key});
        }
    }
    return true;
}

// The script's steps of this refresh: presses become key events, holds
// keys held.
static void play_key_script()
{
    for (; next_key_step < key_steps.size() && key_steps[next_key_step].refresh <= refreshes; ++next_key_step) {
        const KeyStep &k = key_steps[next_key_step];
        if (k.kind != ' ') {
            held[k.key] = k.kind == '+';
            continue;
        }
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = k.key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(k.key);
        SDL_PushEvent(&e);
    }
    ++refreshes;
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
bool window_open(int width, int height, const char *title, std::string &error)
{
    // Without a Wayland display or the runtime folder its socket lives in,
    // SDL's Wayland driver can only fail, and libwayland says so on standard
    // error before the arena can explain: leave it out of SDL's search (a
    // driver named in SDL_VIDEODRIVER still wins).
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!std::getenv("WAYLAND_DISPLAY") && (!runtime || !*runtime))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy", SDL_HINT_DEFAULT);
    // SDL keeps some of what its video start-up allocates past SDL_Quit:
    // that is the library's, not the arena's.
    DRIVER_ALLOCATIONS_BEGIN();
    const int init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    DRIVER_ALLOCATIONS_END();
    if (init != 0) {
        error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return false;
    }
    // Without a display SDL may fall back to a video driver that shows
    // nothing: such a window would run a battle nobody sees, forever.
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        const char *display = std::getenv("DISPLAY");
        error = std::string("no display to open a window on (DISPLAY=") + (display ? display : "") +
                "; SDL offers only its " + (driver ? driver : "none") + " video driver, which shows nothing)";
        SDL_Quit();
        return false;
    }
    // OpenGL 2.1 without a core profile: the plug-ins draw in immediate mode.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = std::string("SDL cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("SDL cannot create an OpenGL 2.1 context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        return false;
    }
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) {
        error = "SDL opened a window that is not shown";
        window_close();
        return false;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1); // follow the display; without vsync the host paces itself
    if (const char *script = std::getenv("ARENA_KEYS"); script && !read_key_script(script, error)) {
        window_close();
        return false;
    }
    return true;
}

WindowInput window_poll()
{
    WindowInput in;
    play_key_script();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) in.quit = true;
        if (e.type != SDL_KEYDOWN || e.key.repeat) continue;
        switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
            in.quit = true;
            break;
        case SDLK_TAB:
            ++in.weapon_step;
            break;
        case SDLK_1:
            in.weapon_slot = 0;
            break;
        case SDLK_2:
            in.weapon_slot = 1;
            break;
        case SDLK_3:
            in.weapon_slot = 2;
            break;
        case SDLK_4:
            in.weapon_slot = 3;
            break;
        case SDLK_p:
            in.pause = !in.pause;
            break;
        case SDLK_n:
            ++in.single_steps;
            break;
        case SDLK_RIGHTBRACKET:
            ++in.seek_steps;
            break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            ++in.speed_step;
            break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            --in.speed_step;
            break;
        default:
            break;
        }
    }
    const Uint8 *keys = SDL_GetKeyboardState(nullptr);
    auto down = [keys](SDL_Scancode k) { return keys[k] || held[k]; };
    in.ship.thrust = down(SDL_SCANCODE_UP) || down(SDL_SCANCODE_W);
    // World y points up, so a larger angle turns the nose to the left.
    in.ship.turn_pos = down(SDL_SCANCODE_LEFT) || down(SDL_SCANCODE_A);
    in.ship.turn_neg = down(SDL_SCANCODE_RIGHT) || down(SDL_SCANCODE_D);
    in.ship.fire = down(SDL_SCANCODE_SPACE) || down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    return in;
}

void window_present() { SDL_GL_SwapWindow(window); }

void window_size(int &width, int &height) { SDL_GL_GetDrawableSize(window, &width, &height); }

void window_set_title(const char *title) { SDL_SetWindowTitle(window, title); }

uint64_t window_ticks() { return SDL_GetTicks64(); }

void window_wait(uint32_t ms) { SDL_Delay(ms); }

const char *window_driver()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver ? driver : "none";
}

void window_close()
{
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    SDL_Quit();
}
