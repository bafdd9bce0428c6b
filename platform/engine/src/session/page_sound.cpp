// The page script that silences a hidden browser's sound.
//
// A hidden browser behaves like a minimised browser window, except that it
// is also silent: media elements are muted (the page still reads back the
// muted state it set itself) and running audio contexts are suspended,
// which also stops their processing. Both come back as they were.
#include "session/page_script.h"

namespace engine {

// Defines window.__engineSound(m) once per frame. The script replaces the page-facing muted
// property, play, AudioContext, resume and suspend but keeps the original functions for itself, so
// it can mute an element natively while the page reads its own value. Elements and contexts are
// listed through WeakRef, so tracking them does not keep them alive.
std::string SoundGuardScript() {
    // pageMuted has an entry only while an element is silenced: one at false gets the entry false
    // and is natively muted, and if the page sets true meanwhile, the entry becomes true and that
    // comes back. silence leaves an existing entry alone, or a second call would record the
    // engine's own true. held marks contexts to resume: those running when silenced or resumed by
    // the page since; the page's own suspend takes one off. Frames are told even when m is no
    // change, so a later frame catches up; one that cannot be reached throws and is skipped.
    return R"JS((function () {
  if (window.__engineSound) return;
  var muted = false, media = [], contexts = [];
  var pageMuted = new WeakMap(), held = new WeakSet();
  function remember(list, o) {
    for (var i = 0; i < list.length; ++i) if (list[i].deref() === o) return;
    list.push(new WeakRef(o));
  }
  function each(list, fn) {
    for (var i = list.length - 1; i >= 0; --i) {
      var o = list[i].deref();
      if (o) fn(o); else list.splice(i, 1);
    }
  }
  var M = window.HTMLMediaElement && HTMLMediaElement.prototype;
  var mutedProp = M && Object.getOwnPropertyDescriptor(M, 'muted');
  function silence(el) {
    remember(media, el);
    if (!pageMuted.has(el)) pageMuted.set(el, mutedProp.get.call(el));
    mutedProp.set.call(el, true);
  }
  if (mutedProp) {
    Object.defineProperty(M, 'muted', { configurable: true, enumerable: mutedProp.enumerable,
      get: function () { return pageMuted.has(this) ? pageMuted.get(this) : mutedProp.get.call(this); },
      set: function (v) {
        if (!muted) { mutedProp.set.call(this, v); return; }
        remember(media, this);
        pageMuted.set(this, !!v);
        mutedProp.set.call(this, true);
      } });
    var play = M.play;
    M.play = function () {
      remember(media, this);
      if (muted) silence(this);
      return play.apply(this, arguments);
    };
  }
  var AC = window.AudioContext;
  var resume = AC && AC.prototype.resume, suspend = AC && AC.prototype.suspend;
  function hold(ctx) {
    if (ctx.state !== 'running') return;
    held.add(ctx);
    suspend.call(ctx).catch(function () {});
  }
  if (AC) {
    var Tracked = new Proxy(AC, { construct: function (target, args, newTarget) {
      var ctx = Reflect.construct(target, args, newTarget);
      remember(contexts, ctx);
      if (muted) hold(ctx);
      return ctx;
    } });
    AC.prototype.resume = function () {
      remember(contexts, this);
      if (!muted) return resume.call(this);
      held.add(this);  // runs again once the sound is back
      return Promise.resolve();
    };
    AC.prototype.suspend = function () {
      held.delete(this);
      return suspend.call(this);
    };
    var same = window.webkitAudioContext === AC;
    window.AudioContext = Tracked;
    if (same) window.webkitAudioContext = Tracked;
  }
  function set(m) {
    m = !!m;
    if (m !== muted) {
      muted = m;
      if (m) {
        if (mutedProp) {
          each(media, silence);
          var found = document.querySelectorAll('audio, video');
          for (var i = 0; i < found.length; ++i) silence(found[i]);
        }
        if (AC) each(contexts, hold);
      } else {
        if (mutedProp) each(media, function (el) {
          if (!pageMuted.has(el)) return;
          var was = pageMuted.get(el);
          pageMuted.delete(el);
          mutedProp.set.call(el, was);
        });
        if (AC) each(contexts, function (ctx) {
          if (!held.has(ctx)) return;
          held.delete(ctx);
          resume.call(ctx).catch(function () {});
        });
      }
    }
    for (var f = 0; f < window.frames.length; ++f) {
      try { window.frames[f].__engineSound(m); } catch (e) {}
    }
    return muted;
  }
  Object.defineProperty(window, '__engineSound', { value: set });
})();)JS";
}

std::string SoundMutedExpression(bool muted) {
    // The && makes this harmless in a document the guard never ran in, where it yields undefined.
    // Otherwise the value is the frame's state after the call, so the expression for true
    // evaluates to true.
    return std::string("window.__engineSound && window.__engineSound(") +
           (muted ? "true" : "false") + ")";
}

}  // namespace engine
