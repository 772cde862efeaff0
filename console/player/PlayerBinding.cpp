/*
 * Translates typed C++ calls into invocations by dispatch id. Properties go through put() with one
 * value, methods through call() with a list, and the one read, currentCamera(), also checks the
 * type of its answer. The C++ parameter type picks the Variant alternative, so it must agree with
 * the argument types in the player's call table.
 */
#include "PlayerBinding.h"

#include "Failure.h"

#include <variant>

Variant PlayerBinding::put(DispId id, Variant value)
{
    // invoke() takes its list by non-const reference, so the value needs a named list, which ends
    // with this call.
    VariantList args{std::move(value)};
    return control_.invoke(id, InvokeKind::Put, args);
}

Variant PlayerBinding::call(DispId id, VariantList args)
{
    return control_.invoke(id, InvokeKind::Call, args);
}

void PlayerBinding::setPlaying(bool on) { put(dispid::Playing, on); }
void PlayerBinding::setCompression(std::int16_t level) { put(dispid::Compression, level); }

std::string PlayerBinding::currentCamera()
{
    // A read takes no arguments, but invoke() still needs a list to refer to.
    VariantList none;
    const Variant result = control_.invoke(dispid::CurrentCamera, InvokeKind::Get, none);
    if (const auto* text = std::get_if<std::string>(&result))
        return *text;
    throw Failure(std::string(failure_text::TypeMismatch) + ": CurrentCamera (dispatch id 20) answered no text");
}

void PlayerBinding::setAudioEnabled(bool on) { put(dispid::AudioEnabled, on); }
void PlayerBinding::setProperty24(bool on) { put(dispid::Property24, on); }
void PlayerBinding::setBrightness(std::int16_t value) { put(dispid::Brightness, value); }
void PlayerBinding::setContrast(std::int16_t value) { put(dispid::Contrast, value); }
void PlayerBinding::setSaturation(std::int16_t value) { put(dispid::Saturation, value); }
void PlayerBinding::setHue(std::int16_t value) { put(dispid::Hue, value); }
void PlayerBinding::setProperty33(bool on) { put(dispid::Property33, on); }
void PlayerBinding::setDecoding(bool on) { put(dispid::Decoding, on); }

void PlayerBinding::addCamera(const AddCameraArgs& a) { call(dispid::AddCamera, a.pack()); }

void PlayerBinding::removeCameras() { call(dispid::RemoveCameras); }
// The std::int16_t becomes the 16-bit alternative; a plain int would become the 32-bit one, which
// checkedOperation() refuses for Pan.
void PlayerBinding::pan(std::int16_t step) { call(dispid::Pan, {step}); }
void PlayerBinding::tilt(std::int16_t step) { call(dispid::Tilt, {step}); }
void PlayerBinding::zoom(std::int16_t step) { call(dispid::Zoom, {step}); }
void PlayerBinding::cruise(std::int16_t mode) { call(dispid::Cruise, {mode}); }
void PlayerBinding::stopMotion() { call(dispid::StopMotion); }
void PlayerBinding::home(std::int16_t position) { call(dispid::Home, {position}); }
void PlayerBinding::setSpeed(std::int16_t speed) { call(dispid::SetSpeed, {speed}); }
void PlayerBinding::patrol(std::int16_t mode) { call(dispid::Patrol, {mode}); }
void PlayerBinding::talk(bool on) { call(dispid::Talk, {on}); }
void PlayerBinding::refreshLocale() { call(dispid::RefreshLocale); }
