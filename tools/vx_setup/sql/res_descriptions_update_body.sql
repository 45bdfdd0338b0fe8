if update(DESCRIPTION)
begin
  declare @HisId int, @Rows int
  select @Rows = count(*) from deleted
  if @Rows > 0
  begin
    exec up_get_id 'RES_DESCRIPTIONS_HIS', @Rows, @HisId output
    insert into RES_DESCRIPTIONS_HIS (RES_DESCRIPTIONS_HIS_ID, RES_DESCRIPTIONS_ID, DESCRIPTION, UPDATE_USER, UPDATE_DATE)
    select @HisId + (select count(*) from deleted d2 where d2.RES_DESCRIPTIONS_ID < d.RES_DESCRIPTIONS_ID),
      d.RES_DESCRIPTIONS_ID, d.DESCRIPTION, suser_sname(), getDate()
    from deleted d
  end
end
