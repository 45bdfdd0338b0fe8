CREATE trigger PATIENTS_SNILS on PATIENTS for UPDATE, INSERT as
BEGIN
  if update(SNILS)
    update t
       set SYS_SNILS = dbo.TrimNumericCode(i.SNILS)
      from PATIENTS t
      join inserted i on i.PATIENTS_ID = t.PATIENTS_ID
      left join deleted d on d.PATIENTS_ID = i.PATIENTS_ID
     where IsNull(i.SNILS, '') <> IsNull(d.SNILS, '')
END
