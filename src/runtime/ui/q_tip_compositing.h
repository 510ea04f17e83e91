#pragma once
// Whether the screen composes translucent windows over what lies beneath
// them. Where it does, the balloon's shadow is drawn translucent; where it
// does not, a translucent window would show black, so the balloon draws its
// shadow over a picture of the screen taken before it shows.

bool ScreenComposesTranslucency();
