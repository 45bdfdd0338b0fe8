CREATE PROCEDURE GetFilledPatientTables
  @PatientId int,
  @FromDateCons datetime
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @TableName varchar(60), @HasDate int, @Sql nvarchar(4000), @Found int, @Res varchar(8000)
  SET @Res = ''
  DECLARE EditorTables CURSOR LOCAL FAST_FORWARD FOR
    SELECT DISTINCT E.TABLE_NAME, CASE WHEN M.FIELD_NAME IS NULL THEN 0 ELSE 1 END
      FROM EDITOR_TABLES E
      LEFT JOIN METAFIELD M ON M.TABLE_NAME = E.TABLE_NAME AND M.FIELD_NAME = 'DATE_CONSULTATION'
  OPEN EditorTables
  FETCH NEXT FROM EditorTables INTO @TableName, @HasDate
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SET @Found = 0
    IF @HasDate = 1 AND @FromDateCons > CAST(0 AS datetime)
      SET @Sql = N'IF EXISTS (SELECT * FROM ' + QUOTENAME(@TableName)
        + N' WHERE PATIENTS_ID = @Id AND DATE_CONSULTATION > @FromDate) SET @Found = 1'
    ELSE
      SET @Sql = N'IF EXISTS (SELECT * FROM ' + QUOTENAME(@TableName) + N' WHERE PATIENTS_ID = @Id) SET @Found = 1'
    EXEC sp_executesql @Sql, N'@Id int, @FromDate datetime, @Found int OUTPUT', @Id = @PatientId,
      @FromDate = @FromDateCons, @Found = @Found OUTPUT
    IF @Found = 1
      SET @Res = @Res + @TableName + ';'
    FETCH NEXT FROM EditorTables INTO @TableName, @HasDate
  END
  CLOSE EditorTables
  DEALLOCATE EditorTables
  SELECT CAST(@Res AS text) AS FilledTables
END
