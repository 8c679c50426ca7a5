"""Reads back with tomllib the settings files the settings dialogs left
when they closed: the general dialog's test keeps a copy of the file as
each of its tests last left it.

- After the language table, the language the last changing case set
  ("up from German loads English") is in [general].
- After the skin table, the last case (a client, upper skin 0 -> 1) is in
  the file and the lower skin the host case left (0) beside it.
- The failed save and the closes without changes leave no file.

The video dialog's test keeps its files the same way:
- OK or a quit keeps the gamma on the slider's grid: the last accepting
  case (1.23 stepped down once) leaves 1.2 in [video].
- Choosing fullscreen and OK leaves fullscreen true beside gamma 1.5.
- Cancelling leaves no file.

usage: settings_tomllib.py <general dialog test> <video dialog test> <scratch directory>
"""
import os
import shutil
import subprocess
import sys
import tomllib


def load(scratch, name):
    with open(os.path.join(scratch, name + ".toml"), "rb") as f:
        return tomllib.load(f)


def main():
    general_test, video_test, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    env = dict(os.environ, SDL_VIDEO_DRIVER="dummy", SDL_AUDIO_DRIVER="dummy", FEROX_SCREENS_OUT=scratch)
    for test in (general_test, video_test):
        run = subprocess.run([test], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        assert run.returncode == 0, run.stdout[-4000:]

    general = load(scratch, "LanguageFollowsTheHighlight")["general"]
    assert general["language"] == "english", general

    general = load(scratch, "SkinsTintTheLocalPlayersOutsideNetworkGames")["general"]
    assert general["player_upper_skin"] == 1, general
    assert general["player_lower_skin"] == 0, general

    for name in ("ClosingWithoutChangesWritesNothing", "AFailedSaveIsReportedAndTheChangeStays"):
        assert not os.path.exists(os.path.join(scratch, name + ".toml")), name
    video = load(scratch, "AcceptingKeepsTheGammaAndSaves")["video"]
    assert abs(video["gamma"] - 1.2) < 1e-9, video
    video = load(scratch, "ChoosingFullscreenAppliesItOrSaysWhyNot")["video"]
    assert video["fullscreen"] is True and abs(video["gamma"] - 1.5) < 1e-9, video
    assert not os.path.exists(os.path.join(scratch, "CancellingPutsTheOldGammaBack.toml"))
    print("ok: the general and video dialogs' settings files read back")


if __name__ == "__main__":
    main()
