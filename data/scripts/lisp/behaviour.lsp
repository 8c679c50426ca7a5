;; Ferox: the script functions of the object types (lisp/types.lsp).
;;
;; An AI function runs once a tick for its object, which is the current
;; object of every built-in it calls; it gives T to keep the object and nil
;; to remove it.  Randomness comes only from the game's shared table
;; (random), so every machine and every replay computes the same.

;; Markers stay where they were put and do nothing.
(defun marker_ai () T)

;; Effects play their frames once and vanish.
(defun effect_ai () (next_picture))

;; ---------------------------------------------------------------------------
;; The player (the engine's player behaviour calls these by name).

;; A dead player asked to play on; the engine then puts it back at a start.
(defun restart_player () nil)

;; The gun top's drawing, in the player's helmet colour.
(defun player_draw (tint_number)
  (if (> tint_number 0)
      (draw_tint (aref player_tints tint_number))
      (draw)))

;; The trail of the fast power, which this game does not give.
(defun draw_fast () nil)

(defun player_damage (amount hitter hit_x hit_y push_x push_y)
  (if (> (hp) 0)
      (progn
        (damage_fun amount hitter hit_x hit_y push_x push_y)
        (if (eq (hp) 0)
            (play_sound DIE_SND 127 (x) (y))
            (play_sound HURT_SND 110 (x) (y))))))

;; ---------------------------------------------------------------------------
;; Shots.  The engine calls fire_object when a gun top or an ant fires:
;; who fired, the weapon's number, the muzzle, the angle (degrees
;; counter-clockwise from the right) and the target (or nil).

(defun fire_object (who weapon muzzle_x muzzle_y angle target)
  (select weapon
          (10 (fire_shot BLAST who muzzle_x muzzle_y angle 16 BLASTER_SND))
          (4 (fire_shot PLASMA who muzzle_x muzzle_y angle 12 PLASMA_SND))
          (0 (fire_shot ACID who muzzle_x muzzle_y angle 8 SPIT_SND))))

;; A new shot linked to the one who fired it, flying at `speed` pixels a
;; tick (set_course takes the speed in whole pixels and makes its fixed
;; point itself).
(defun fire_shot (kind who muzzle_x muzzle_y angle speed sound)
  (let ((shot (add_object kind muzzle_x muzzle_y)))
    (with_object shot
                 (link_object who)
                 (set_course angle speed))
    (play_sound sound 100 muzzle_x muzzle_y)
    shot))

(defun shot_damage ()
  (select (otype)
          (BLAST 10)
          (PLASMA 20)
          (ACID 8)))

;; A shot flies for a second at most; whoever fired it is never in its way.
(defun shot_ai ()
  (if (> (state_time) 15)
      nil
      (let ((hit (if (> (total_objects) 0) (bmove (get_object 0)) (bmove))))
        (next_picture)
        (if (eq hit T)
            T
            (progn
              (if hit (do_damage (shot_damage) hit (/ (xvel) 4) -2))
              (add_object SPARK (x) (+ (y) 6))
              (add_panim sparks_part (x) (y) 0)
              nil)))))

;; ---------------------------------------------------------------------------
;; The ant.  Its behaviour is the engine's; the script gives its death.

(defun ant_cons () nil)

(defun ant_damage (amount hitter hit_x hit_y push_x push_y)
  (if (> (hp) 0)
      (progn
        (damage_fun amount hitter hit_x hit_y push_x push_y)
        (if (eq (hp) 0)
            (progn
              (play_sound ANT_DIE_SND 127 (x) (y))
              (play_sound EXPLODE_SND 80 (x) (y))
              (add_object BOOM (x) (+ (y) 6))
              (add_panim goo_part (x) (- (y) 8) 0))
            (play_sound HIT_SND 90 (x) (y))))))

;; ---------------------------------------------------------------------------
;; Pick-ups.  (bg) is the player the object deals with.

(defun health_ai ()
  (next_picture)
  (if (and (touching_bg) (< (with_object (bg) (hp)) 100))
      (progn
        (with_object (bg) (set_hp (min 100 (+ (hp) 30))))
        (play_sound HEALTH_SND 127 (x) (y))
        nil)
      T))

;; Charges for the plasma gun, weapon 1.
(defun ammo_ai ()
  (next_picture)
  (if (touching_bg)
      (progn
        (with_object (bg)
                     (give_weapon 1)
                     (add_ammo 1 20))
        (play_sound AMMO_SND 127 (x) (y))
        nil)
      T))

;; ---------------------------------------------------------------------------
;; Doors and the way on.

;; A door opens once the switch it links is on: its tiles, from its own
;; cell upwards, give way to open ground.
(defun door_ai ()
  (if (and (eq (aistate) 0) (> (total_objects) 0) (activated))
      (progn
        (open_door (/ (x) tile_size) (/ (y) tile_size))
        (play_sound DOOR_SND 127 (x) (y))
        (set_aistate 1)))
  T)

(defun open_door (column row)
  (do ((r row (setq r (- r 1))))
      ((or (< r 0) (not (eq (fg_tile column r) door_tile))) nil)
    (set_fg_tile column r open_tile)
    (add_panim dust_part (+ (* column tile_size) 8) (+ (* r tile_size) 8) 0)))

;; A save point asks for a slot when the player at it presses down, and
;; saves there; it asks again only once the player has let go of the key
;; or gone away (aistate 1 until then).
(defun save_point_ai ()
  (if (touching_bg)
      (if (with_object (bg) (> (player_y_suggest) 0))
          (if (eq (aistate) 0)
              (let ((slot (get_save_slot)))
                (set_aistate 1)
                (if (and (> slot 0)
                         (save_game (concatenate 'string "save" (digstr slot 4) ".spe")))
                    (progn
                      (set_state running)
                      (play_sound LPING_SND 127 (x) (y))))))
          (set_aistate 0))
      (set_aistate 0))
  T)

;; aitype is the number of the level the exit leads to.
(defun exit_ai ()
  (next_picture)
  (if (and (eq (aistate) 0) (touching_bg))
      (progn
        (set_aistate 1)
        (play_sound EXIT_SND 127 (x) (y))
        (request_level_load (concatenate 'string "levels/level" (digstr (aitype) 2) ".spe"))))
  T)

(defun finish_ai ()
  (next_picture)
  (if (and (eq (aistate) 0) (touching_bg))
      (progn
        (set_aistate 1)
        (play_sound EXIT_SND 127 (x) (y))
        (request_end_game)))
  T)
