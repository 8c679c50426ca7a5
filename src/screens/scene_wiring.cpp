/*
 * Calls the chat, story and end screen installers in turn, and nothing else.
 */
#include "screens/scene_wiring.h"

#include "screens/chat.h"
#include "screens/end_screens.h"
#include "screens/story.h"

namespace ferox {

void install_scene_services() {
    install_chat_services();
    install_story_services();
    install_end_screen_services();
}

}  // namespace ferox
