;; Ferox: the start-up script.
;;
;; It names the palette, fonts, tiles, sounds and object types of the game
;; and the texts of the chosen language; the engine reads what it needs of
;; them once this script has run.  Everything defined here must outlive
;; each form, so the permanent space is selected first.

(perm-space)

;; Texts: English first, so that another language only has to give what
;; it translates.
(load "lisp/english.lsp")
(if (not (equal current_language "english"))
    (load (concatenate 'string "lisp/" current_language ".lsp")))

;; The palette and its colour cube come before any tiles.
(load_palette "art/palette.spe")
(load_color_filter "art/palette.spe")

(load_big_font "art/fonts.spe" "big_font")
(load_small_font "art/fonts.spe" "small_font")
(load_console_font "art/fonts.spe" "console_font")
(setq default_font "small_font")

(load_tiles "art/tiles.spe")
(load "lisp/tiles.lsp")

(load "lisp/sounds.lsp")
(load "lisp/types.lsp")
(load "lisp/behaviour.lsp")

;; Particle sequences: every frame of the archive, in its order.
(def_particle 'sparks_part "art/part/sparks.spe")
(def_particle 'goo_part "art/part/goo.spe")
(def_particle 'dust_part "art/part/dust.spe")

;; The engine's built-in behaviours name these types and effects.
(setq EXPLODE3 SPARK)
(setq EXPLODE5 SPARK)
(setq CLOUD SPARK)
(setq bad_guy_list (list ANT_ROOF HIDDEN_ANT))

;; Colour tints: the firing flash, and the player skins 1 to 10 (skin 0 is
;; the player's own colours).
(setq bright_tint (def_tint "art/tints/bright.spe"))
(setq player_tints
      (make-array 11 :initial-contents
                  (list 0
                        (def_tint "art/tints/skin01.spe") (def_tint "art/tints/skin02.spe")
                        (def_tint "art/tints/skin03.spe") (def_tint "art/tints/skin04.spe")
                        (def_tint "art/tints/skin05.spe") (def_tint "art/tints/skin06.spe")
                        (def_tint "art/tints/skin07.spe") (def_tint "art/tints/skin08.spe")
                        (def_tint "art/tints/skin09.spe") (def_tint "art/tints/skin10.spe"))))
;; The score table's colour for each skin (palette indices).
(setq player_text_color
      (make-array 11 :initial-contents '(253 93 141 108 237 205 174 157 29 125 61)))

;; Pictures: behind the menu, and the help pages that F1 shows.
(setq title_screen '("art/title.spe" . "title"))
(setq help_screens '("art/help.spe" "help1" "help2"))

;; A click on a weapon's slot of the status bar chooses that weapon.
(setq mouse_can_switch T)

(create_players PLAYER)
