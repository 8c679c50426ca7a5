;; Ferox: the sound effects.  Each symbol is bound to its effect; the names
;; in capitals up to SCARE_SND, and the button and editor sounds, are the
;; ones the engine's built-in behaviours and menus play.

;; The ant.
(def_sound 'ALAND_SND "sfx/ant_land.wav")
(def_sound 'ASCREAM_SND "sfx/ant_scream.wav")
(def_sound 'ASLASH_SND "sfx/ant_slash.wav")
(def_sound 'SCARE_SND "sfx/ant_hiss.wav")
(def_sound 'ANT_DIE_SND "sfx/ant_die.wav")
(def_sound 'SPIT_SND "sfx/spit.wav")

;; The player.
(def_sound 'LOW_HEALTH_SND "sfx/low_health.wav")
(def_sound 'SPEED_SND "sfx/speed.wav")
(def_sound 'FLY_SND "sfx/fly.wav")
(def_sound 'HURT_SND "sfx/hurt.wav")
(def_sound 'DIE_SND "sfx/die.wav")
(def_sound 'BLASTER_SND "sfx/blaster.wav")
(def_sound 'PLASMA_SND "sfx/plasma.wav")

;; The world.
(def_sound 'LPING_SND "sfx/ping.wav")
(def_sound 'HIT_SND "sfx/hit.wav")
(def_sound 'EXPLODE_SND "sfx/explode.wav")
(def_sound 'HEALTH_SND "sfx/health.wav")
(def_sound 'AMMO_SND "sfx/ammo.wav")
(def_sound 'DOOR_SND "sfx/door.wav")
(def_sound 'EXIT_SND "sfx/exit.wav")

;; Menus and the editor.
(def_sound 'BUTTON_PRESS_SND "sfx/button.wav")
(def_sound 'LINK_OBJECT_SND "sfx/link.wav")
(def_sound 'DEL_OBJECT_SND "sfx/delete.wav")
