
if @numrows > 0
begin
  /* Запись с названием события сама становится событием */
  if update(EV_NAME)
    update MOTCONSU set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_ID
      from MOTCONSU
      inner join inserted on inserted.MOTCONSU_ID = MOTCONSU.MOTCONSU_ID
     where IsNull(inserted.EV_NAME, '') <> ''
end
