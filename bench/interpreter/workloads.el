;;; workloads.el --- the interpreter benchmark's workloads in Emacs Lisp
;;
;; Run as source, not compiled: emacs --batch -Q -l workloads.el
;; Dynamic binding, like the game's dialect.  Prints one line per
;; workload: its name and the microseconds one iteration takes.
;; The object workload's "game functions" are vector accesses, which are
;; built-in (C) functions of Emacs.

(defun fib (n)
  (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))

(defun build (n)
  (let ((l nil) (i 0))
    (while (< i n)
      (setq l (cons i l))
      (setq i (+ i 1)))
    l))

(defun sum-list (l)
  (let ((s 0))
    (dolist (x l) (setq s (+ s x)))
    s))

(defun inc (x) (+ x 1))

(defun pairlis (keys values)
  (let ((r nil))
    (while keys
      (setq r (cons (cons (car keys) (car values)) r))
      (setq keys (cdr keys) values (cdr values)))
    (nreverse r)))

(defun lists ()
  (let ((l (build 300)))
    (let ((incs (mapcar 'inc l)))
      (let ((table (pairlis l incs)))
        (+ (sum-list l) (sum-list incs) (length l) (nth 150 l)
           (cdr (assoc 10 table)) (cdr (assoc 200 table)))))))

;; Objects are vectors [x xvel state]; `cur' is the current object.
(defvar cur nil)
(defvar player-x 500)
(defvar objects (make-vector 100 nil))

(defun ai ()
  (let ((dx (- player-x (aref cur 0))))
    (let ((dist (abs dx)))
      (aset cur 1 (cond ((> dist 80) 0)
                        ((<= dist 80) (if (> dx 0) 2 -2))))
      (let ((state (aref cur 2)))
        (cond ((equal state 0) (if (> dist 40) (aset cur 2 1)))
              ((equal state 1) (if (< dist 40) (aset cur 2 0)))))
      (aset cur 0 (+ (aref cur 0) (aref cur 1)))
      (if (> (aref cur 0) 1000) (aset cur 0 0))
      t)))

(defun tick ()
  (let ((i 0))
    (while (< i 100)
      (setq cur (aref objects i))
      (ai)
      (setq i (+ i 1)))))

(defun churn (n)
  (let ((i 0))
    (while (< i n)
      (build 40)
      (setq i (+ i 1)))))

(defun pressure ()
  (let ((keep (build 400)))
    (churn 100)
    (length keep)))

(defun bench (name fn)
  ;; Enough iterations for about half a second.
  (garbage-collect)
  (let ((iters 1) (elapsed 0.0))
    (while (< elapsed 0.5)
      (setq iters (* iters 2))
      (let ((start (float-time)) (k 0))
        (while (< k iters) (funcall fn) (setq k (+ k 1)))
        (setq elapsed (- (float-time) start))))
    (princ (format "%s %.3f\n" name (/ (* 1e6 elapsed) iters)))))

(let ((i 0))
  (while (< i 100)
    (aset objects i (vector (* i 10) 0 (% i 3)))
    (setq i (+ i 1))))

(princ (format "interpreted %s\n" (if (byte-code-function-p (symbol-function 'fib)) "no" "yes")))
(bench "Fib" (lambda () (fib 18)))
(bench "Lists" (lambda () (lists)))
(bench "Objects" (lambda () (tick)))
(bench "GcPressure" (lambda () (pressure)))
;; What a person does at a prompt: build a list and walk it.
(dolist (n '(1000 25000 80000))
  (bench (format "PromptLists/%d" n) (lambda () (sum-list (build n)))))
