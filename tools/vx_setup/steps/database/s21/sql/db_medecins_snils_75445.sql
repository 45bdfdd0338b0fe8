CREATE trigger MEDECINS_SNILS on MEDECINS for UPDATE, INSERT as
BEGIN
  if update(SNILS)
    update t
       set SYS_SNILS = dbo.TrimNumericCode(i.SNILS)
      from MEDECINS t
      join inserted i on i.MEDECINS_ID = t.MEDECINS_ID
      left join deleted d on d.MEDECINS_ID = i.MEDECINS_ID
     where IsNull(i.SNILS, '') <> IsNull(d.SNILS, '')
END
